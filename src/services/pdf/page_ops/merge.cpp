#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "services/pdf/page_ops/document.hpp"
#include "services/pdf/page_ops/page_ops.hpp"
#include "services/pdf/page_ops/save.hpp"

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

// The page tree and the form are the merge's own (the form holds every source's fields, see below) and
// bookmarks are not carried over.
bool is_merged_catalog_key(const std::string& key) {
    return key != "/Type" && key != "/Pages" && key != "/Outlines" && key != "/AcroForm";
}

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

Result<Path> merge_documents(const std::vector<FsEntry>& sources, const OutputTarget& output) {
    // Loading reads a source's cross-reference data only; its objects are parsed when first reached.
    std::vector<std::unique_ptr<QPDF>> loaded;
    for (const auto& s : sources) {
        auto doc = load_document(s);
        if (!doc) return fail(doc.error());
        loaded.push_back(std::move(*doc));
    }
    // Every source stays loaded until the merge is written: the streams copied from a source read their
    // data through it then, and a source qpdf repaired on reading has no other account of its objects.
    auto merged = std::make_unique<QPDF>();
    std::uint32_t planned = 0;
    try {
        merged->emptyPDF();
        merged->setSuppressWarnings(true);
        // A catalog entry comes from the last source that has it: a later source's value replaces an
        // earlier one, so the earlier one is never copied.
        std::map<std::string, std::size_t> last_with;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            auto catalog = loaded[i]->getRoot();
            for (const auto& key : catalog.getKeys()) {
                if (is_merged_catalog_key(key) && !is_direct_page_tree_node(catalog.getKey(key))) last_with[key] = i;
            }
        }
        QPDFPageDocumentHelper pages(*merged);
        QPDFAcroFormDocumentHelper form(*merged);
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            auto& source = *loaded[i];
            QPDFAcroFormDocumentHelper source_form(source);
            const bool has_form = source_form.hasAcroForm();
            // Each page takes along what it inherits in its own source (media box, resources, rotation).
            source.pushInheritedAttributesToPage();
            for (auto page : QPDFPageDocumentHelper(source).getAllPages()) {
                pages.addPage(page, false);
                ++planned;
                // The copy's widgets get fields of their own in the merged form, names that clash renamed
                // as qpdf's own page merge does.
                if (has_form) {
                    form.fixCopiedAnnotations(merged->getAllPages().back(), page.getObjectHandle(), source_form);
                }
            }
            merge_catalog_entries(*merged, source, [&](const std::string& key) { return last_with[key] == i; });
        }
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    auto written = write_document(*merged, output, [](QPDFWriter& w) { w.forcePDFVersion("1.5"); });
    // Written: the merged document and its sources go before the result is read back.
    merged.reset();
    loaded.clear();
    if (!written) return fail(written.error());
    return publish_checked(std::move(*written), output, PlannedResult{planned, {}});
}

}  // namespace

Result<Path> merge_pdfs(const std::vector<FsEntry>& sources, const OutputTarget& output) {
    if (sources.empty()) return fail(AppError::plan_validation("merge requires at least one source PDF"));
    return merge_documents(sources, output);
}

}  // namespace ondrel::pdf
