#include <exception>
#include <memory>

#include <qpdf/QPDFPageDocumentHelper.hh>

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
// entry naming a source's page-tree node names the merged root instead.
QPDFObjectHandle copy_catalog_value(QPDF& target, QPDF& source, QPDFObjectHandle value) {
    if (value.isIndirect() && value.isPagesObject()) return target.getRoot().getKey("/Pages");
    if (value.isIndirect()) return target.copyForeignObject(value);
    if (is_scalar(value)) return value.shallowCopy();
    return target.copyForeignObject(source.makeIndirectObject(value));
}

// Catalog entries of every source, a later source's value winning; the page tree is the merge's own and
// bookmarks are not carried over.
void merge_catalog_entries(QPDF& target, QPDF& source) {
    auto catalog = target.getRoot();
    auto foreign = source.getRoot();
    for (const auto& key : foreign.getKeys()) {
        if (key == "/Type" || key == "/Pages" || key == "/Outlines") continue;
        auto copy = copy_catalog_value(target, source, foreign.getKey(key));
        if (copy.isInitialized()) catalog.replaceKey(key, copy);
    }
}

Result<Path> merge_documents(const std::vector<FsEntry>& sources, const OutputTarget& output) {
    // Copied streams read their data from the sources, so every source stays loaded until the write.
    std::vector<std::unique_ptr<QPDF>> loaded;
    for (const auto& s : sources) {
        auto doc = load_document(s);
        if (!doc) return fail(doc.error());
        loaded.push_back(std::move(*doc));
    }
    QPDF merged;
    try {
        merged.emptyPDF();
        merged.setSuppressWarnings(true);
        QPDFPageDocumentHelper pages(merged);
        for (auto& source : loaded) {
            // Each page takes along what it inherits in its own source (media box, resources, rotation).
            source->pushInheritedAttributesToPage();
            for (auto page : source->getAllPages()) pages.addPage(QPDFPageObjectHelper(page), false);
        }
        for (auto& source : loaded) merge_catalog_entries(merged, *source);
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
