#pragma once
// Locale-independent Unicode lower-casing of UTF-8 text (a Turkish locale must not turn "GIF" into "gıf").

#include <string>
#include <string_view>

namespace ondrel::text {

// Invalid UTF-8 sequences are kept byte for byte.
std::string to_lower_unicode(std::string_view s);

}  // namespace ondrel::text
