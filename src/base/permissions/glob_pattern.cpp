/*
 * Compiles and matches patterns in which "*" is the only special character; `compile` refuses
 * other glob syntax before a pattern object exists.
 */
#include "base/permissions/glob_pattern.hpp"

namespace ondrel {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view text) {
    if (text.empty()) return std::unexpected("empty pattern");
    for (const char c : text) {
        // Unsigned, so that bytes of non-ASCII text do not count as negative and fall below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::unexpected("control character in pattern `" + std::string(text) + "`");
        if (c == '?' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\\') {
            return std::unexpected("unsupported glob syntax in pattern `" + std::string(text) + "`");
        }
    }
    return GlobPattern(std::string(text));
}

bool GlobPattern::matches(std::string_view subject) const {
    // Iterative wildcard match with one backtrack point: linear in practice, never recursive.
    const std::string_view p = text_;
    std::size_t pi = 0, si = 0;
    // `star` is the latest "*" and `resume` the subject index up to which it has swallowed text.
    std::size_t star = std::string_view::npos, resume = 0;
    while (si < subject.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = si;
        } else if (pi < p.size() && p[pi] == subject[si]) {
            ++pi;
            ++si;
        } else if (star != std::string_view::npos) {
            // Lets the star swallow one more character and retries: "*ab" on "aab" fails at the
            // second "a", resumes at index 1 and matches.
            pi = star + 1;
            si = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace ondrel
