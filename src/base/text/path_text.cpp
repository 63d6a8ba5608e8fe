#include "base/text/path_text.hpp"

#include <cctype>

#include "base/text/part_sequence.hpp"

namespace ondrel::path_text {

namespace {

// The components of a text one at a time, by the rules above, without copying them.
class ComponentCursor {
public:
    explicit ComponentCursor(std::string_view text) : t_(text) {
        if (t_.size() >= 2 && std::isalpha(static_cast<unsigned char>(t_[0])) && t_[1] == ':') {
            prefix_ = t_.substr(0, 2);
            i_ = 2;
        }
        if (i_ < t_.size() && is_separator(t_[i_])) {
            has_root_ = true;
            while (i_ < t_.size() && is_separator(t_[i_])) ++i_;
        }
        body_start_ = i_;
        relative_ = !has_root_ && prefix_.empty();
    }
    std::string_view prefix() const { return prefix_; }
    bool has_root() const { return has_root_; }
    std::size_t body_start() const { return body_start_; }
    // Go on from the separator at `pos`, past the body start: a component came before it.
    void resume_at(std::size_t pos) {
        i_ = pos;
        first_ = false;
    }
    // The next component kept, or false at the end.
    bool next(std::string_view& part) {
        while (i_ < t_.size()) {
            const std::size_t start = i_;
            while (i_ < t_.size() && !is_separator(t_[i_])) ++i_;
            part = t_.substr(start, i_ - start);
            while (i_ < t_.size() && is_separator(t_[i_])) ++i_;
            if (part.empty()) continue;
            const bool keep = part != "." || (relative_ && first_);
            first_ = false;
            if (keep) return true;
        }
        return false;
    }

private:
    std::string_view t_;
    std::string_view prefix_;
    bool has_root_ = false;
    bool relative_ = false;
    bool first_ = true;
    std::size_t i_ = 0;
    std::size_t body_start_ = 0;
};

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
    ComponentCursor c(text);
    SplitText out;
    out.body_start = c.body_start();
    out.prefix = std::string(c.prefix());
    out.has_root = c.has_root();
    std::string_view part;
    while (c.next(part)) {
        const auto begin = static_cast<std::size_t>(part.data() - text.data());
        out.spans.push_back({begin, begin + part.size()});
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
    if (a == b) return true;
    ComponentCursor ca(a);
    ComponentCursor cb(b);
    if (!prefixes_equal(ca.prefix(), cb.prefix()) || ca.has_root() != cb.has_root()) return false;
    // Both cursors read the bytes the texts share in the same state: past the body start, they can go
    // on from the last separator before the first byte that differs.
    std::size_t differ = 0;
    while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) ++differ;
    for (std::size_t i = differ; i > 0; --i) {
        if (!is_separator(a[i - 1])) continue;
        if (i - 1 >= ca.body_start() && i - 1 >= cb.body_start()) {
            ca.resume_at(i - 1);
            cb.resume_at(i - 1);
        }
        break;
    }
    return text::same_part_sequence(ca, cb);
}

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

}  // namespace ondrel::path_text
