#pragma once
// The two path rules of the text scrubber as linear scans.
//
// A backtracking engine retries the long character run of these rules from every slash, which makes
// a long line of slashes quadratic. Every start inside one run ends at the same place, so after a
// failed start the scan skips the rest of the run; the results are those of the leftmost-first,
// greedy patterns
//   file path:  (?:[a-zA-Z]:\\|/)[^\r\n"'<>:?#]*\.[A-Za-z0-9]{2,16}
//   user path:  ((?:[a-zA-Z]:\\|/(?:Users|home|root|workspace|tmp|private|Volumes|mnt|media|var|opt)/)
//               [^\r\n"'<>:?#),;]*)([:),;]|$)          ($ only at the very end of the text)

#include <cstddef>
#include <optional>
#include <string_view>

namespace ondrel::scrub {

struct PathMatch {
    std::size_t begin = 0;
    std::size_t path_end = 0;  // end of the path (group 1 of the user-path rule)
    std::size_t end = 0;       // end of the whole match (after the terminator, if any)
};

std::optional<PathMatch> find_file_path(std::string_view text, std::size_t from);
std::optional<PathMatch> find_user_path(std::string_view text, std::size_t from);

}  // namespace ondrel::scrub
