#pragma once
// Label and URL part patterns: "*" matches any run of characters (none included), everything else
// matches itself, case included.

#include <expected>
#include <string>
#include <string_view>

namespace ondrel {

class GlobPattern {
public:
    // Refuses empty patterns, control characters and glob syntax we do not support ("?", "[", "]",
    // "{", "}", "\"), so that such a pattern can never be taken literally by mistake.
    static std::expected<GlobPattern, std::string> compile(std::string_view text);

    bool matches(std::string_view subject) const;
    const std::string& text() const { return text_; }

private:
    explicit GlobPattern(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace ondrel
