#pragma once
// What reaches the log file is cleaned as crash reports are (paths keep their last component, URLs lose
// their queries, backend hosts and identifiers become markers), and credentials found in free text
// (bearer tokens, JWTs, backend keys) are replaced as well.

#include <string>
#include <string_view>

namespace ondrel::scrub {

std::string scrub_log_text(std::string_view text);

}  // namespace ondrel::scrub
