#pragma once
// A compiled PCRE2 pattern in UTF mode with Unicode properties, matched over valid UTF-8 text
// (the text is not checked again on each search, which keeps repeated searches linear).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace ondrel::scrub {

struct PatternMatch {
    // Byte ranges [begin, end); a group that did not take part is an empty range at npos.
    struct Span {
        std::size_t begin = std::string_view::npos;
        std::size_t end = std::string_view::npos;
        std::string_view of(std::string_view text) const {
            return begin == std::string_view::npos ? std::string_view{} : text.substr(begin, end - begin);
        }
    };
    std::vector<Span> groups;  // groups[0] is the whole match
    std::size_t begin() const { return groups[0].begin; }
    std::size_t end() const { return groups[0].end; }
};

class Pattern {
public:
    // Throws std::logic_error when the text does not compile: patterns are fixed texts of this program.
    // `dollar_end_only` makes `$` match only at the very end of the subject.
    explicit Pattern(std::string_view text, bool dollar_end_only = true);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The leftmost match starting at or after `from`; `text` must be valid UTF-8 and `from` on a
    // character boundary. Characters before `from` still count for look-behind and word boundaries.
    std::optional<PatternMatch> find(std::string_view text, std::size_t from = 0) const;

private:
    pcre2_real_code_8* code_ = nullptr;
};

}  // namespace ondrel::scrub
