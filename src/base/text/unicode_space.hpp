#pragma once
// White space in the Unicode sense (the White_Space property) on UTF-8 text.

#include <string_view>

namespace ondrel::text {

bool is_unicode_white_space(char32_t c);
std::string_view trim_start_unicode(std::string_view s);
std::string_view trim_end_unicode(std::string_view s);
inline std::string_view trim_unicode(std::string_view s) { return trim_end_unicode(trim_start_unicode(s)); }

}  // namespace ondrel::text
