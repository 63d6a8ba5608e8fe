/*
 * Splits an address into the parts that permission patterns compare. Scheme and authority are
 * lower-cased, the path keeps its case, and the authority stays whole, port included.
 */
#include "base/permissions/page_url.hpp"

#include <algorithm>
#include <cctype>

namespace ondrel {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool valid_scheme(std::string_view s) {
    if (s.empty() || std::isalpha(static_cast<unsigned char>(s.front())) == 0) return false;
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::optional<PageUrl> PageUrl::parse(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Spaces and control characters refuse the whole address instead of being trimmed.
        if (u <= 0x20 || u == 0x7f) return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
    PageUrl url;
    url.scheme = lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        url.authority = lower(rest.substr(0, slash));
        url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
        url.hierarchical = true;
    } else {
        // Without "//" the remainder is all path: "mailto:a" has path "a" and no authority.
        url.path = std::string(rest);
    }
    return url;
}

}  // namespace ondrel
