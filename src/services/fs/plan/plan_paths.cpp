#include "services/fs/plan/plan_paths.hpp"

#include <cctype>
#include <string>

namespace ondrel::plan {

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
    return path_text::starts_with_components(normalized_path_key(candidate), normalized_path_key(container));
}

namespace {

// The prefix's length first (none or a drive letter and its colon), then a mark for the root, then every
// part closed by "/", which no part contains: the key reads back into exactly one component list.
void append_head(std::string& key, const PathComponents& c) {
    key.push_back(c.prefix.empty() ? '0' : '2');
    for (char ch : c.prefix) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    key.push_back(c.has_root ? 'r' : 'n');
}

void append_part(std::string& key, const std::string& part) {
    key += part;
    key.push_back('/');
}

}  // namespace

std::string component_key(const PathComponents& c) {
    std::string key;
    append_head(key, c);
    for (const auto& part : c.parts) append_part(key, part);
    return key;
}

std::string exact_path_key(std::string_view text) { return component_key(PathComponents::split(text)); }

std::string normalized_path_text_key(std::string_view text) { return component_key(normalized_path_key(text)); }

// A key of its own for the head, so paths of another prefix or root never share a node.
void WithinIndex::add(std::string_view path, std::size_t number) {
    const PathComponents c = normalized_path_key(path);
    std::string head;
    append_head(head, c);
    std::size_t node = child(0, head, number);
    for (const auto& part : c.parts) node = child(node, part, number);
}

std::optional<std::size_t> WithinIndex::first_within(std::string_view container) const {
    const PathComponents c = normalized_path_key(container);
    std::string head;
    append_head(head, c);
    auto node = find(0, head);
    for (const auto& part : c.parts) {
        if (!node) return std::nullopt;
        node = find(*node, part);
    }
    if (!node) return std::nullopt;
    return first_[*node];
}

std::string WithinIndex::edge_key(std::size_t node, std::string_view part) {
    // No component and no head holds a "/", so the node's number ends where the first one is.
    std::string key = std::to_string(node);
    key.push_back('/');
    key += part;
    return key;
}

std::optional<std::size_t> WithinIndex::find(std::size_t node, std::string_view part) const {
    const auto it = edges_.find(edge_key(node, part));
    if (it == edges_.end()) return std::nullopt;
    return it->second;
}

std::size_t WithinIndex::child(std::size_t node, std::string_view part, std::size_t number) {
    const auto [it, added] = edges_.try_emplace(edge_key(node, part), first_.size());
    if (added) first_.push_back(number);
    return it->second;
}

std::size_t separator_depth(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += path_text::is_separator(c) ? 1 : 0;
    return n;
}

}  // namespace ondrel::plan
