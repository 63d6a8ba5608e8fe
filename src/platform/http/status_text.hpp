#pragma once
// The status line text of an HTTP code: the code, one space and its standard reason phrase.

#include <string>
#include <string_view>

namespace ondrel::http {

// The registered reason phrase of `code`, or "<unknown status code>".
std::string_view reason_phrase(long code);

// "404 Not Found"; the phrase never comes from the server's own status line.
std::string status_text(long code);

}  // namespace ondrel::http
