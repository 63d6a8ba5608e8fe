#include "commands/pdf_operations/page_ops/copying/page_tree.hpp"

namespace ondrel::pdf::copying {

namespace {

// Deeper trees are left to qpdf.
constexpr int kMaxDepth = 256;

class TreeReader {
public:
    TreeReader(SourceObjects& source, PageTree& tree) : source_(source), tree_(tree), seen_(source.size(), false) {}

    // Reads the node `id` (a dictionary read into `text`) and everything below it.
    bool node(ObjectId id, std::int32_t parent, std::string text, const ParsedValue& parsed, int depth) {
        if (depth > kMaxDepth) return false;
        const auto type = entry_value(text, parsed, "Type");
        const auto kids_text = entry_value(text, parsed, "Kids");
        if (!type || as_name(*type) != "Pages" || !kids_text || !parent_is(text, parsed, parent)) return false;
        auto kids = as_reference_array(*kids_text);
        if (!kids) return false;
        const auto index = static_cast<std::uint32_t>(tree_.nodes.size());
        tree_.nodes.push_back({id, parent, {}, 0, std::move(text)});
        for (const auto kid : *kids) {
            if (!mark(kid) || source_.read(kid, object_) != Lookup::Found || !object_.parsed.dictionary ||
                object_.stream) {
                return false;
            }
            std::string kid_text(object_.text);
            ParsedValue kid_parsed = object_.parsed;
            if (entry_value(kid_text, kid_parsed, "Kids")) {
                tree_.nodes[index].kids.push_back({false, static_cast<std::uint32_t>(tree_.nodes.size())});
                const auto before = tree_.pages.size();
                if (!node(kid, static_cast<std::int32_t>(index), std::move(kid_text), kid_parsed, depth + 1)) {
                    return false;
                }
                tree_.nodes[index].pages += static_cast<std::uint32_t>(tree_.pages.size() - before);
                continue;
            }
            const auto kid_type = entry_value(kid_text, kid_parsed, "Type");
            if (!kid_type || as_name(*kid_type) != "Page" ||
                !parent_is(kid_text, kid_parsed, static_cast<std::int32_t>(index))) {
                return false;
            }
            tree_.nodes[index].kids.push_back({true, static_cast<std::uint32_t>(tree_.pages.size())});
            tree_.pages.push_back({kid, index, std::move(kid_text)});
            ++tree_.nodes[index].pages;
        }
        // A count that is not the pages below is one a rewrite mends and a copy would carry along.
        const auto& done = tree_.nodes[index];
        const auto count = entry_value(done.text, parsed, "Count");
        return count && as_integer(*count) == std::int64_t{done.pages};
    }

    bool mark(ObjectId id) {
        if (id.number >= seen_.size() || seen_[id.number]) return false;
        seen_[id.number] = true;
        return true;
    }

private:
    // The root names no parent; every other node and page names its own.
    bool parent_is(std::string_view text, const ParsedValue& parsed, std::int32_t parent) const {
        const auto value = entry_value(text, parsed, "Parent");
        if (parent < 0) return !value;
        if (!value) return false;
        const auto ref = as_reference(*value);
        return ref && *ref == tree_.nodes[static_cast<std::size_t>(parent)].id;
    }

    SourceObjects& source_;
    PageTree& tree_;
    std::vector<bool> seen_;
    ObjectText object_;
};

}  // namespace

std::optional<PageTree> read_page_tree(SourceObjects& source, ObjectId catalog) {
    PageTree tree;
    tree.catalog = catalog;
    ObjectText object;
    if (source.read(catalog, object) != Lookup::Found || !object.parsed.dictionary || object.stream) {
        return std::nullopt;
    }
    const auto pages = entry_value(object.text, object.parsed, "Pages");
    const auto root = pages ? as_reference(*pages) : std::nullopt;
    if (!root) return std::nullopt;
    TreeReader reader(source, tree);
    if (!reader.mark(*root) || source.read(*root, object) != Lookup::Found || !object.parsed.dictionary ||
        object.stream) {
        return std::nullopt;
    }
    std::string text(object.text);
    ParsedValue parsed = object.parsed;
    if (!reader.node(*root, -1, std::move(text), parsed, 0)) return std::nullopt;
    return tree;
}

}  // namespace ondrel::pdf::copying
