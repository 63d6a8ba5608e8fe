#pragma once
// Semantic versions ("1.2.0", "1.2.0-beta.1+build.5") and their precedence; build metadata is ignored.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::updater {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated identifiers; empty for a release

    // A leading "v" is accepted; anything else that is not a version is refused.
    static std::optional<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

std::strong_ordering compare(const SemVer& a, const SemVer& b);
inline bool operator<(const SemVer& a, const SemVer& b) { return compare(a, b) < 0; }

}  // namespace ondrel::updater
