/*
 * Splits and compares paths as text, without touching the file system, and treats both slashes as
 * separators on every platform. One scanner finds the drive prefix, the root and the byte range of
 * each component, and the other splitting functions build on it. Comparison ignores the case of
 * the drive letter but not of the components. Keeping byte ranges lets the parent be cut from the
 * original text with its separators unchanged.
 */
#include "lib/text/path_text.hpp"

#include <cctype>

namespace ondrel::path_text {

namespace {

struct Span {
    std::size_t begin;
    std::size_t end;
};

struct SplitText {
    std::size_t body_start = 0;  // after prefix and root
    std::string prefix;
    bool has_root = false;
    std::vector<Span> spans;  // components as kept by the component rules
};

// Repeated separators count as one, and "." is dropped except at the very start of a relative
// path. For "C:\a\.\b" the prefix is "C:", body_start is 3, and the spans are 3 to 4 for "a" and 7
// to 8 for "b". A ".." is kept as a component and not resolved.
SplitText split_spans(std::string_view text) {
    SplitText out;
    std::size_t i = 0;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        out.prefix = std::string(text.substr(0, 2));
        i = 2;
    }
    if (i < text.size() && is_separator(text[i])) {
        out.has_root = true;
        while (i < text.size() && is_separator(text[i])) ++i;
    }
    out.body_start = i;
    const bool relative = !out.has_root && out.prefix.empty();
    bool first = true;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        const std::string_view part = text.substr(start, i - start);
        while (i < text.size() && is_separator(text[i])) ++i;
        if (part.empty()) continue;
        // So "./a" keeps its dot and differs from "a", while "a/./b" equals "a/b".
        if (part == "." && !(relative && first)) {
            first = false;
            continue;
        }
        first = false;
        out.spans.push_back({start, start + part.size()});
    }
    return out;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

PathComponents PathComponents::split(std::string_view text) {
    const SplitText s = split_spans(text);
    PathComponents out{s.prefix, s.has_root, {}};
    for (const auto& sp : s.spans) out.parts.emplace_back(text.substr(sp.begin, sp.end - sp.begin));
    return out;
}

bool prefixes_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool components_equal(const PathComponents& a, const PathComponents& b) {
    return prefixes_equal(a.prefix, b.prefix) && a.has_root == b.has_root && a.parts == b.parts;
}

bool components_equal(std::string_view a, std::string_view b) {
    return components_equal(PathComponents::split(a), PathComponents::split(b));
}

// Whole components are compared, so "/ab" does not start with "/a". Equal paths do count as a
// match.
bool starts_with_components(const PathComponents& whole, const PathComponents& head) {
    if (!prefixes_equal(whole.prefix, head.prefix) || whole.has_root != head.has_root ||
        head.parts.size() > whole.parts.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.parts.size(); ++i) {
        if (whole.parts[i] != head.parts[i]) return false;
    }
    return true;
}

// "C:\Foo" and "c:/Foo" both give "c:/Foo", which agrees with components_equal.
std::string comparison_key(const PathComponents& c) {
    // No part holds a separator, and a part never opens with "X:" unless there is a root before it,
    // so the prefix, the root mark and the parts cannot run into each other.
    std::string key;
    for (char ch : c.prefix) key.push_back(lower(ch));
    if (c.has_root) key.push_back('/');
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        if (i) key.push_back('/');
        key += c.parts[i];
    }
    return key;
}

std::optional<std::string> parent_text(std::string_view text) {
    const SplitText s = split_spans(text);
    if (s.spans.empty()) return std::nullopt;
    // With one component left, the parent is the prefix and root alone: "/a" gives "/", and "a"
    // gives an empty string rather than nullopt.
    if (s.spans.size() == 1) return std::string(text.substr(0, s.body_start));
    // Cutting at the end of the component before last also drops the separator: "C:\a\b" gives
    // "C:\a".
    return std::string(text.substr(0, s.spans[s.spans.size() - 2].end));
}

// A trailing separator or dot does not hide the name, so "/a/." gives "a". A path ending in "..",
// or made of a lone ".", has no final name.
std::optional<std::string> final_name(std::string_view text) {
    const SplitText s = split_spans(text);
    if (s.spans.empty()) return std::nullopt;
    const auto& last = s.spans.back();
    const std::string_view name = text.substr(last.begin, last.end - last.begin);
    if (name == ".." || name == ".") return std::nullopt;
    return std::string(name);
}

}  // namespace ondrel::path_text
