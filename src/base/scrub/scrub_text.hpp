#pragma once
// Free text in crash reports loses its personal data: paths keep their last component, URLs their
// scheme, host and path, and backend project hosts and identifiers in URLs become fixed markers.
// Pure functions, safe on any thread; text that is not UTF-8 is read with U+FFFD replacements.

#include <string>
#include <string_view>

namespace ondrel::scrub {

// What stands where a credential was removed.
inline constexpr std::string_view kRedacted = "<redacted>";

// The last component of a path ("" for a text of slashes only).
std::string scrub_path(std::string_view path);
// One URL: no query or fragment, percent escapes decoded, hosts and UUIDs marked.
std::string scrub_url(std::string_view url);
// Free text known to hold no URL: backend hosts, file paths and user folders.
std::string scrub_text_segment(std::string_view text);
// Free text that may hold URLs.
std::string scrub_string(std::string_view text);

}  // namespace ondrel::scrub
