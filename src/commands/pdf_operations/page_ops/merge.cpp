#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "commands/pdf_operations/page_ops/copy_road.hpp"
#include "commands/pdf_operations/page_ops/copying/merge_writer.hpp"
#include "commands/pdf_operations/page_ops/document.hpp"
#include "commands/pdf_operations/page_ops/page_ops.hpp"
#include "commands/pdf_operations/page_ops/save.hpp"

namespace ondrel::pdf {

namespace {

bool is_scalar(QPDFObjectHandle v) {
    return v.isNull() || v.isBool() || v.isInteger() || v.isReal() || v.isName() || v.isString();
}

// qpdf copies no page-tree node: asked for one, it answers an empty handle that would crash the write
// and the document's destructor. Every source's page tree is folded into the merged one, so a catalog
// entry naming a source's page-tree node names the merged root instead. One written straight into the
// entry has no copy at all: the merged catalog keeps what an earlier source gave that entry.
bool is_direct_page_tree_node(QPDFObjectHandle value) {
    return !value.isIndirect() && value.isDictionary() && value.getKey("/Type").isNameAndEquals("/Pages");
}

QPDFObjectHandle copy_catalog_value(QPDF& target, QPDF& source, QPDFObjectHandle value) {
    if (is_direct_page_tree_node(value)) return {};
    if (value.isIndirect() && value.isPagesObject()) return target.getRoot().getKey("/Pages");
    if (value.isIndirect()) return target.copyForeignObject(value);
    if (is_scalar(value)) return value.shallowCopy();
    return target.copyForeignObject(source.makeIndirectObject(value));
}

// The page tree is the merge's own and bookmarks are not carried over.
bool is_merged_catalog_key(const std::string& key) { return key != "/Type" && key != "/Pages" && key != "/Outlines"; }

// The entries of a source's catalog that the merged catalog takes from it (`taken` decides).
void merge_catalog_entries(QPDF& target, QPDF& source, const std::function<bool(const std::string&)>& taken) {
    auto catalog = target.getRoot();
    auto foreign = source.getRoot();
    for (const auto& key : foreign.getKeys()) {
        if (!is_merged_catalog_key(key) || !taken(key)) continue;
        auto copy = copy_catalog_value(target, source, foreign.getKey(key));
        if (copy.isInitialized()) catalog.replaceKey(key, copy);
    }
}

// The merge from the sources' own bytes; nullopt when one of them is not one the copy can stand for.
std::optional<Result<Path>> merge_by_copy(std::vector<OpenedDocument>& opened, const OutputTarget& output) {
    std::vector<CopySource> copies;
    for (auto& o : opened) {
        auto copy = open_copy_source(o);
        if (!copy) return std::nullopt;
        copies.push_back(std::move(*copy));
    }
    std::vector<copying::MergeSource> sources;
    for (auto& c : copies) sources.push_back({&c.objects, &c.tree});
    std::optional<copying::MergePlan> plan;
    try {
        plan = copying::plan_merge(sources);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!plan) return std::nullopt;
    return save_written(output, [&](copying::OutputFile& out) { copying::write_merge(*plan, out); });
}

Result<Path> merge_documents(const std::vector<FsEntry>& sources, const OutputTarget& output) {
    // Loading reads a source's cross-reference data only; its objects are parsed when first reached.
    std::vector<OpenedDocument> opened;
    for (const auto& s : sources) {
        auto doc = open_document(s);
        if (!doc) return fail(doc.error());
        opened.push_back(std::move(*doc));
    }
    if (auto saved = merge_by_copy(opened, output)) return std::move(*saved);
    std::vector<std::unique_ptr<QPDF>> loaded;
    for (auto& o : opened) loaded.push_back(std::move(o.doc));
    opened.clear();
    QPDF merged;
    try {
        merged.emptyPDF();
        merged.setSuppressWarnings(true);
        // A catalog entry comes from the last source that has it: a later source's value replaces an
        // earlier one, so the earlier one is never copied.
        std::map<std::string, std::size_t> last_with;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            auto catalog = loaded[i]->getRoot();
            for (const auto& key : catalog.getKeys()) {
                if (is_merged_catalog_key(key) && !is_direct_page_tree_node(catalog.getKey(key))) last_with[key] = i;
            }
        }
        QPDFPageDocumentHelper pages(merged);
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            {
                auto& source = *loaded[i];
                // Each page takes along what it inherits in its own source (media box, resources, rotation).
                source.pushInheritedAttributesToPage();
                for (auto page : source.getAllPages()) pages.addPage(QPDFPageObjectHelper(page), false);
                merge_catalog_entries(merged, source, [&](const std::string& key) { return last_with[key] == i; });
            }
            // Copied streams hold the source's file and read their data from it when written, not from the
            // parsed source: nothing copied needs the parsed objects any more, so they go now and the
            // merge holds at most one source's besides its own.
            loaded[i].reset();
        }
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return save_document_atomically(merged, output, [](QPDFWriter& w) { w.forcePDFVersion("1.5"); });
}

}  // namespace

Result<Path> merge_pdfs(const std::vector<FsEntry>& sources, const OutputTarget& output) {
    if (sources.empty()) return fail(AppError::plan_validation("merge requires at least one source PDF"));
    if (sources.size() == 1) return copy_file_atomically(sources.front(), output);
    return merge_documents(sources, output);
}

}  // namespace ondrel::pdf
