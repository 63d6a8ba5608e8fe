/*
 * Joins several documents in two steps. plan_merge collects the catalog entries, finds what each
 * source's pages and entries reach and gives those objects their merged numbers; write_merge then
 * goes through the same plans, renumbers the references in every object's text and adds a page
 * tree root and a catalog of its own. The number map kept for each source ties the steps together,
 * so the sources must stay open and the plan unchanged between them.
 */
#include "commands/pdf_operations/page_ops/copying/merge_writer.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/copying/copy_writer.hpp"
#include "commands/pdf_operations/page_ops/copying/xref_writer.hpp"

namespace ondrel::pdf::copying {

namespace {

// Numbers 1 and 2 belong to the objects the merge makes itself, so copied objects start at 3.
constexpr std::uint32_t kCatalog = 1;
constexpr std::uint32_t kRoot = 2;

// `text` with each of its references renumbered, or null where the merge has no object for it.
void append_renumbered(std::string& out, std::string_view text, const std::vector<Reference>& references,
                       const MergedSource& merged) {
    // `at` marks the end of what is already copied, so the references must come in text order
    // without overlap, as the parser records them. Example: with object 5 mapped to 12, "[5 0 R
    // 7]" becomes "[12 0 R 7]".
    std::size_t at = 0;
    for (const auto& r : references) {
        out.append(text.substr(at, r.begin - at));
        const auto n = r.id.number;
        std::uint32_t number = 0;
        // A number beyond the source's table, or a generation other than its entry's, names no
        // object and becomes null, just as an object without a merged number does.
        if (n < merged.numbers.size() && n < merged.source.objects->size() &&
            merged.source.objects->entry(n).generation == r.id.generation) {
            number = merged.numbers[n];
        }
        out += number == 0 ? std::string("null") : fmt::format("{} 0 R", number);
        at = r.end;
    }
    out.append(text.substr(at));
}

std::string renumbered(std::string_view text, const MergedSource& merged) {
    ParsedValue parsed;
    // The plan keeps an object's text but not where its references stand, so the text is parsed
    // again.
    if (!parse_whole_value(text, parsed)) throw std::runtime_error("a copied object no longer reads");
    std::string out;
    out.reserve(text.size() + 16);
    append_renumbered(out, text, parsed.references, merged);
    return out;
}

bool is_merged_catalog_key(const std::string& key) { return key != "Type" && key != "Pages" && key != "Outlines"; }

// A page-tree node written straight into a catalog entry: qpdf copies none, so such an entry is left out.
bool is_direct_page_tree_node(std::string_view value) {
    ParsedValue parsed;
    if (!parse_whole_value(value, parsed) || !parsed.dictionary) return false;
    const auto type = entry_value(value, parsed, "Type");
    return type && as_name(*type) == "Pages";
}

struct CatalogEntry {
    std::string key_token;
    std::string value;
    std::size_t source = 0;
};

}  // namespace

std::optional<MergePlan> plan_merge(const std::vector<MergeSource>& sources) {
    MergePlan plan;
    // The catalog entries, each from the last source that has it.
    std::map<std::string, CatalogEntry> entries;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ObjectText catalog;
        if (sources[i].objects->read(sources[i].tree->catalog, catalog) != Lookup::Found ||
            !catalog.parsed.dictionary || catalog.stream) {
            return std::nullopt;
        }
        for (const auto& e : catalog.parsed.entries) {
            const auto token = catalog.text.substr(e.key_begin, e.key_end - e.key_begin);
            const auto value = catalog.text.substr(e.value_begin, e.value_end - e.value_begin);
            const auto key = decoded_name(token);
            if (!is_merged_catalog_key(key) || is_direct_page_tree_node(value)) continue;
            // The key is compared decoded, so "/Lang" and "/L#61ng" are one entry. The index is
            // kept because the references in the value count in that source's numbers. An entry
            // skipped above does not erase one that an earlier source gave.
            entries[key] = {std::string(token), std::string(value), i};
        }
    }
    std::uint32_t next = kRoot + 1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& source = sources[i];
        const auto& tree = *source.tree;
        MergedSource merged{source, {}, {}, {}};
        merged.edits.removed.assign(source.objects->size(), false);
        // With all nodes of the old tree taken away, no page drags in the tree above it.
        for (const auto& node : tree.nodes) merged.edits.removed[node.id.number] = true;
        // The roots of what this source brings: its pages, each under the merged root (its own root
        // stands for it here) with what it inherited, and the catalog entries taken from it.
        std::string roots = " /Kids [";
        for (const auto& page : tree.pages) {
            auto set = inherited_entries(tree, page, -1);
            set.emplace_back("Parent", reference_text(tree.nodes.front().id));
            merged.edits.replaced[page.id.number] = edited_dictionary(page.text, set);
            roots += ' ' + reference_text(page.id);
        }
        roots += " ] /Values [";
        for (const auto& [key, entry] : entries) {
            // Keys have no bearing on what is reached, so bare values will do. A value overridden
            // by a later source is left out, and what it alone reaches is not written.
            if (entry.source == i) roots += ' ' + entry.value;
        }
        roots += " ]";
        auto reached = plan_reachable(*source.objects, merged.edits, roots);
        if (!reached) return std::nullopt;
        merged.plan = std::move(*reached);
        merged.numbers.assign(source.objects->size(), 0);
        for (std::uint32_t n = 0; n < merged.plan.objects.size(); ++n) {
            // `next` runs on from source to source, so no number is skipped: 10 objects in the
            // first source take 3 to 12 and the second source starts at 13.
            if (merged.plan.objects[n].place != Place::None) merged.numbers[n] = next++;
        }
        // The old root is a removed node; giving it the merged root's number makes each page's
        // /Parent read "2 0 R" once renumbered. This has to come before the catalog entries below
        // are renumbered.
        merged.numbers[tree.nodes.front().id.number] = kRoot;
        for (const auto& page : tree.pages) plan.kids.push_back(merged.numbers[page.id.number]);
        for (const auto& [key, entry] : entries) {
            if (entry.source != i) continue;
            // An entry naming one of the source's page-tree nodes names the merged tree.
            const auto ref = as_reference(entry.value);
            const bool names_tree = ref && std::any_of(tree.nodes.begin(), tree.nodes.end(),
                                                       [&](const PageTreeNode& n) { return n.id == *ref; });
            plan.catalog_entries += ' ' + entry.key_token + ' ' +
                                    (names_tree ? fmt::format("{} 0 R", kRoot) : renumbered(entry.value, merged));
        }
        plan.sources.push_back(std::move(merged));
    }
    // One past the last number given out, which is also the number of rows needed with row 0
    // included.
    plan.object_count = next;
    return plan;
}

void write_merge(MergePlan& plan, OutputFile& out) {
    std::vector<XrefRow> rows(plan.object_count);
    out.write(file_header("1.5"));
    std::string text;
    for (auto& merged : plan.sources) {
        auto& source = *merged.source.objects;
        // Members of object streams are taken like the rest: their text changes with the numbers,
        // so each is written as an object of its own.
        for (const auto n : in_source_order(merged.plan, [](const PlannedObject&) { return true; })) {
            const auto& planned = merged.plan.objects[n];
            const auto number = merged.numbers[n];
            // Generation 0 whatever the source had, to agree with the "0 R" that renumbered
            // references end in.
            rows[number] = {1, out.position(), 0};
            text = fmt::format("{} 0 obj\n", number);
            text += renumbered(planned_value(source, planned), merged);
            out.write(text);
            end_object(source, planned, out);
        }
    }
    // Readers find objects through the rows, so numbers 1 and 2 may come last in the file.
    rows[kRoot] = {1, out.position(), 0};
    std::string kids;
    for (const auto k : plan.kids) kids += fmt::format(" {} 0 R", k);
    // The pages hang directly under this one node, so /Count equals the number of kids.
    out.write(
        fmt::format("{} 0 obj\n<< /Type /Pages /Kids [{} ] /Count {} >>\nendobj\n", kRoot, kids, plan.kids.size()));
    rows[kCatalog] = {1, out.position(), 0};
    out.write(
        fmt::format("{} 0 obj\n<< /Type /Catalog /Pages {} 0 R{} >>\nendobj\n", kCatalog, kRoot, plan.catalog_entries));
    // No object lies in an object stream here, so a plain table is enough.
    write_xref(out, std::move(rows), fmt::format(" /Root {} 0 R{}", kCatalog, file_identifier({})), false);
    out.flush();
}

}  // namespace ondrel::pdf::copying
