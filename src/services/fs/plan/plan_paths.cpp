#include "services/fs/plan/plan_paths.hpp"

#include <cctype>

namespace ondrel::plan {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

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

SplitText split_spans(std::string_view text) {
    SplitText out;
    std::size_t i = 0;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        out.prefix = std::string(text.substr(0, 2));
        i = 2;
    }
    if (i < text.size() && is_sep(text[i])) {
        out.has_root = true;
        while (i < text.size() && is_sep(text[i])) ++i;
    }
    out.body_start = i;
    const bool relative = !out.has_root && out.prefix.empty();
    bool first = true;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && !is_sep(text[i])) ++i;
        const std::string_view part = text.substr(start, i - start);
        while (i < text.size() && is_sep(text[i])) ++i;
        if (part.empty()) continue;
        if (part == "." && !(relative && first)) {
            first = false;
            continue;
        }
        first = false;
        out.spans.push_back({start, start + part.size()});
    }
    return out;
}

bool prefix_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

PathComponents PathComponents::split(std::string_view text) {
    const SplitText s = split_spans(text);
    PathComponents out{s.prefix, s.has_root, {}};
    for (const auto& sp : s.spans) out.parts.emplace_back(text.substr(sp.begin, sp.end - sp.begin));
    return out;
}

bool components_equal(const PathComponents& a, const PathComponents& b) {
    return prefix_equal(a.prefix, b.prefix) && a.has_root == b.has_root && a.parts == b.parts;
}

bool components_equal(std::string_view a, std::string_view b) {
    return components_equal(PathComponents::split(a), PathComponents::split(b));
}

std::optional<std::string> parent_text(std::string_view text) {
    const SplitText s = split_spans(text);
    if (s.spans.empty()) return std::nullopt;
    if (s.spans.size() == 1) return std::string(text.substr(0, s.body_start));
    return std::string(text.substr(0, s.spans[s.spans.size() - 2].end));
}

std::optional<std::string> final_name(std::string_view text) {
    const SplitText s = split_spans(text);
    if (s.spans.empty()) return std::nullopt;
    const auto& last = s.spans.back();
    const std::string_view name = text.substr(last.begin, last.end - last.begin);
    if (name == ".." || name == ".") return std::nullopt;
    return std::string(name);
}

PathComponents normalized_path_key(std::string_view text) {
    const PathComponents raw = PathComponents::split(text);
    PathComponents out{raw.prefix, raw.has_root, {}};
    for (const auto& part : raw.parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.parts.empty()) out.parts.pop_back();
            continue;
        }
        out.parts.push_back(part);
    }
    return out;
}

bool paths_equal_normalized(std::string_view a, std::string_view b) {
    return components_equal(normalized_path_key(a), normalized_path_key(b));
}

bool path_within_normalized(std::string_view container, std::string_view candidate) {
    const PathComponents c = normalized_path_key(container);
    const PathComponents p = normalized_path_key(candidate);
    if (!prefix_equal(c.prefix, p.prefix) || c.has_root != p.has_root || c.parts.size() > p.parts.size()) return false;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        if (c.parts[i] != p.parts[i]) return false;
    }
    return true;
}

std::size_t separator_depth(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += is_sep(c) ? 1 : 0;
    return n;
}

}  // namespace ondrel::plan
