#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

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

// The page tree, the form (it holds every source's fields, see below), the page labels (each source's for
// its own pages) and the name trees (each from the last source with it) are the merge's own, and
// bookmarks are not carried over.
bool is_merged_catalog_key(const std::string& key) {
    return key != "/Type" && key != "/Pages" && key != "/Outlines" && key != "/AcroForm" && key != "/PageLabels" &&
           key != "/Names";
}

// Whether the source names destinations (links reach them by name).
bool has_named_destinations(QPDF& source) {
    auto catalog = source.getRoot();
    return catalog.getKey("/Dests").isDictionary() || catalog.getKey("/Names").getKey("/Dests").isDictionary();
}

// The entries of a source's catalog that the merged catalog takes from it (`taken` decides). Without
// `with_destinations` the named destinations stay behind: the names of two sources clash (a TeX
// document's "page.1" is every such document's), and one source's names would take another's links to
// its own pages.
void merge_catalog_entries(QPDF& target, QPDF& source, const std::function<bool(const std::string&)>& taken,
                           bool with_destinations) {
    auto catalog = target.getRoot();
    auto foreign = source.getRoot();
    for (const auto& key : foreign.getKeys()) {
        if (!is_merged_catalog_key(key) || !taken(key)) continue;
        if (!with_destinations && key == "/Dests") continue;
        auto copy = copy_catalog_value(target, source, foreign.getKey(key));
        if (copy.isInitialized()) catalog.replaceKey(key, copy);
    }
}

// The merged /Names: each name tree (destinations, scripts, attached files, ...) from the last source that
// has it, the destinations only `with_destinations` (see above).
void merge_name_trees(QPDF& target, const std::vector<std::unique_ptr<QPDF>>& sources, bool with_destinations) {
    std::map<std::string, std::size_t> last_with;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto names = sources[i]->getRoot().getKey("/Names");
        if (!names.isDictionary()) continue;
        for (const auto& key : names.getKeys()) {
            if ((with_destinations || key != "/Dests") && !is_direct_page_tree_node(names.getKey(key))) {
                last_with[key] = i;
            }
        }
    }
    if (last_with.empty()) return;
    auto merged = QPDFObjectHandle::newDictionary();
    for (const auto& [key, i] : last_with) {
        auto copy = copy_catalog_value(target, *sources[i], sources[i]->getRoot().getKey("/Names").getKey(key));
        if (copy.isInitialized()) merged.replaceKey(key, copy);
    }
    target.getRoot().replaceKey("/Names", target.makeIndirectObject(merged));
}

// A page label made of values alone, so that it can stand in the merged document.
QPDFObjectHandle own_label(QPDFObjectHandle label) {
    auto copy = label.shallowCopy();
    if (!copy.isDictionary()) return copy;
    for (const auto& key : copy.getKeys()) {
        auto value = copy.getKey(key);
        if (value.isIndirect()) copy.replaceKey(key, value.shallowCopy());
    }
    return copy;
}

// The merged document's page labels: each source's labels for its own pages, where they now stand (a
// source without labels numbers its pages from 1), as qpdf's own page merge makes them. Nothing when no
// source has labels, or when a source's labels cannot be read.
std::optional<QPDFObjectHandle> merged_page_labels(const std::vector<std::unique_ptr<QPDF>>& sources,
                                                   const std::vector<std::uint32_t>& page_counts) {
    bool any = false;
    for (const auto& source : sources) any = any || QPDFPageLabelDocumentHelper(*source).hasPageLabels();
    if (!any) return std::nullopt;
    std::vector<QPDFObjectHandle> labels;
    long long first = 0;
    try {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (page_counts[i] == 0) continue;
            const long long last = static_cast<long long>(page_counts[i]) - 1;
            QPDFPageLabelDocumentHelper source_labels(*sources[i]);
            if (source_labels.hasPageLabels()) {
                source_labels.getLabelsForPageRange(0, last, first, labels);
            } else {
                // qpdf 11.3 would make this entry itself but reaches through a missing tree (a crash).
                labels.push_back(QPDFObjectHandle::newInteger(first));
                labels.push_back(QPDFObjectHandle::parse("<< /S /D >>"));
            }
            first += last + 1;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto nums = QPDFObjectHandle::newArray();
    for (const auto& entry : labels) nums.appendItem(own_label(entry));
    auto tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    return tree;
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
    std::vector<std::uint32_t> page_counts;
    try {
        merged->emptyPDF();
        merged->setSuppressWarnings(true);
        // A catalog entry comes from the last source that has it: a later source's value replaces an
        // earlier one, so the earlier one is never copied.
        std::map<std::string, std::size_t> last_with;
        std::size_t naming_destinations = 0;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (has_named_destinations(*loaded[i])) ++naming_destinations;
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
            page_counts.push_back(0);
            for (auto page : QPDFPageDocumentHelper(source).getAllPages()) {
                pages.addPage(page, false);
                ++planned;
                ++page_counts.back();
                // The copy's widgets get fields of their own in the merged form, names that clash renamed
                // as qpdf's own page merge does.
                if (has_form) {
                    form.fixCopiedAnnotations(merged->getAllPages().back(), page.getObjectHandle(), source_form);
                }
            }
            merge_catalog_entries(
                *merged, source, [&](const std::string& key) { return last_with[key] == i; }, naming_destinations <= 1);
        }
        merge_name_trees(*merged, loaded, naming_destinations <= 1);
        if (auto labels = merged_page_labels(loaded, page_counts)) merged->getRoot().replaceKey("/PageLabels", *labels);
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
