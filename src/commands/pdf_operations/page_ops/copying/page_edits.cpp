#include "commands/pdf_operations/page_ops/copying/page_edits.hpp"

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/rotation.hpp"

namespace ondrel::pdf::copying {

namespace {

constexpr std::string_view kInheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};

std::string kids_text(const std::vector<ObjectId>& kids) {
    std::string out = "[";
    for (const auto& id : kids) {
        out += ' ';
        out += reference_text(id);
    }
    out += " ]";
    return out;
}

}  // namespace

std::string reference_text(ObjectId id) { return fmt::format("{} {} R", id.number, id.generation); }

std::string edited_dictionary(std::string_view dict, const std::vector<std::pair<std::string_view, std::string>>& set,
                              const std::vector<std::string_view>& dropped) {
    ParsedValue parsed;
    parse_whole_value(dict, parsed);
    std::string out = "<<";
    for (const auto& e : parsed.entries) {
        const auto key = decoded_name(dict.substr(e.key_begin, e.key_end - e.key_begin));
        bool skip = false;
        for (const auto& d : dropped) skip = skip || key == d;
        for (const auto& [k, v] : set) skip = skip || key == k;
        if (skip) continue;
        out += ' ';
        out += dict.substr(e.key_begin, e.key_end - e.key_begin);
        out += ' ';
        out += dict.substr(e.value_begin, e.value_end - e.value_begin);
    }
    for (const auto& [k, v] : set) {
        out += " /";
        out += k;
        out += ' ';
        out += v;
    }
    out += " >>";
    return out;
}

Edits keep_pages(const PageTree& tree, const std::vector<bool>& kept, std::uint32_t object_count) {
    Edits edits;
    edits.removed.assign(object_count, false);
    std::vector<std::uint32_t> count(tree.nodes.size(), 0);
    // Nodes come before the nodes below them, so from the last one up every kid's count is known.
    for (std::size_t i = tree.nodes.size(); i-- > 0;) {
        for (const auto& kid : tree.nodes[i].kids) count[i] += kid.page ? (kept[kid.index] ? 1 : 0) : count[kid.index];
    }
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const auto& node = tree.nodes[i];
        if (count[i] == 0) {
            edits.removed[node.id.number] = true;
            continue;
        }
        if (count[i] == node.pages) continue;
        std::vector<ObjectId> kids;
        for (const auto& kid : node.kids) {
            if (kid.page ? kept[kid.index] : count[kid.index] > 0) {
                kids.push_back(kid.page ? tree.pages[kid.index].id : tree.nodes[kid.index].id);
            }
        }
        edits.replaced[node.id.number] =
            edited_dictionary(node.text, {{"Kids", kids_text(kids)}, {"Count", std::to_string(count[i])}});
    }
    for (std::size_t p = 0; p < tree.pages.size(); ++p) {
        if (!kept[p]) edits.removed[tree.pages[p].id.number] = true;
    }
    return edits;
}

std::vector<std::pair<std::string_view, std::string>> inherited_entries(const PageTree& tree, const TreePage& page,
                                                                        std::int32_t stop) {
    std::vector<std::pair<std::string_view, std::string>> entries;
    ParsedValue own;
    const bool own_read = parse_whole_value(page.text, own);
    ParsedValue parsed;
    for (const auto key : kInheritable) {
        if (own_read && find_entry(page.text, own, key) != nullptr) continue;
        for (auto at = static_cast<std::int32_t>(page.parent); at >= 0 && at != stop;
             at = tree.nodes[static_cast<std::size_t>(at)].parent) {
            const auto& node = tree.nodes[static_cast<std::size_t>(at)];
            parse_whole_value(node.text, parsed);
            if (const auto value = entry_value(node.text, parsed, key)) {
                entries.emplace_back(key, std::string(*value));
                break;
            }
        }
    }
    return entries;
}

std::optional<std::int32_t> tree_page_rotation(SourceObjects& source, const PageTree& tree, const TreePage& page) {
    ParsedValue parsed;
    ObjectText object;
    const std::string* text = &page.text;
    for (std::int32_t at = static_cast<std::int32_t>(page.parent);;) {
        if (!parse_whole_value(*text, parsed)) return std::nullopt;
        auto value = entry_value(*text, parsed, "Rotate");
        std::string held;
        if (value) {
            if (const auto ref = as_reference(*value)) {
                const auto found = source.read(*ref, object);
                if (found == Lookup::Unsuitable) return std::nullopt;
                held = found == Lookup::Found ? std::string(object.text) : "null";
                value = held;
            }
        }
        // A null value is no entry at all, as qpdf reads a dictionary.
        if (value && *value != "null") {
            const auto rotate = as_integer(*value);
            if (!rotate) return 0;
            return snap_rotation(static_cast<std::int32_t>(static_cast<std::uint32_t>(*rotate)));
        }
        if (at < 0) return 0;
        text = &tree.nodes[static_cast<std::size_t>(at)].text;
        at = tree.nodes[static_cast<std::size_t>(at)].parent;
    }
}

std::string rotated_page(const TreePage& page, std::int32_t degrees) {
    return edited_dictionary(page.text, {{"Rotate", std::to_string(degrees)}});
}

Edits flatten_pages(const PageTree& tree, const std::vector<std::uint32_t>& order, std::uint32_t object_count) {
    Edits edits;
    edits.removed.assign(object_count, false);
    const auto& root = tree.nodes.front();
    std::vector<ObjectId> kids;
    for (const auto p : order) kids.push_back(tree.pages[p].id);
    edits.replaced[root.id.number] =
        edited_dictionary(root.text, {{"Kids", kids_text(kids)}, {"Count", std::to_string(kids.size())}});
    for (std::size_t i = 1; i < tree.nodes.size(); ++i) edits.removed[tree.nodes[i].id.number] = true;
    for (const auto& page : tree.pages) {
        if (page.parent == 0) continue;
        auto set = inherited_entries(tree, page, 0);
        set.emplace_back("Parent", reference_text(root.id));
        edits.replaced[page.id.number] = edited_dictionary(page.text, set);
    }
    return edits;
}

}  // namespace ondrel::pdf::copying
