#include "services/pdf/page_ops/page_ops.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include <fmt/format.h>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include "services/pdf/page_ops/document.hpp"
#include "services/pdf/page_ops/rotation.hpp"
#include "services/pdf/page_ops/save.hpp"

namespace ondrel::pdf {

namespace {

struct Loaded {
    std::unique_ptr<QPDF> doc;
    std::vector<QPDFObjectHandle> pages;
    std::uint32_t n = 0;
};

// The source loaded with its page list.
Result<Loaded> load_pages(const FsEntry& source) {
    auto doc = load_document(source);
    if (!doc) return fail(doc.error());
    auto pages = document_pages(**doc);
    if (!pages) return fail(pages.error());
    const auto n = static_cast<std::uint32_t>(pages->size());
    return Loaded{std::move(*doc), std::move(*pages), n};
}

// Writes the edited document, lets it go (its memory is the peak's larger half), then reads the result
// back and publishes it.
Result<Path> save_and_let_go(Loaded& loaded, const OutputTarget& output, const PlannedResult& planned) {
    auto written = write_document(*loaded.doc, output);
    loaded.pages.clear();
    loaded.doc.reset();
    if (!written) return fail(written.error());
    return publish_checked(std::move(*written), output, planned);
}

// What a result that keeps `count` pages and turns none must read back as.
PlannedResult planned_count(std::size_t count) { return {static_cast<std::uint32_t>(count), {}}; }

AppError out_of_range(std::uint32_t p, std::uint32_t n) {
    return AppError::plan_validation(fmt::format("Page {} out of range (document has {} pages)", p, n));
}

// The page labels of the document once its pages are `kept` (the source's page numbers, 1-based, in their
// new order): each page keeps the label it had, as qpdf's own page selection keeps them. Nothing when the
// document has none, or when they cannot be read (they then stay as they are).
std::optional<QPDFObjectHandle> labels_of_pages(QPDF& doc, const std::vector<std::uint32_t>& kept) {
    std::vector<QPDFObjectHandle> nums;
    try {
        QPDFPageLabelDocumentHelper labels(doc);
        if (!labels.hasPageLabels()) return std::nullopt;
        // One range per run of pages that stay in their order.
        for (std::size_t j = 0; j < kept.size();) {
            std::size_t k = j + 1;
            while (k < kept.size() && kept[k] == kept[k - 1] + 1) ++k;
            labels.getLabelsForPageRange(kept[j] - 1, kept[k - 1] - 1, static_cast<long long>(j), nums);
            j = k;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", QPDFObjectHandle::newArray(nums));
    return tree;
}

// Makes the pages numbered `kept` (1-based, in this order) the only pages, as direct kids of the page-tree
// root, each with its own page label. What pages inherited from intermediate nodes moves onto the pages
// first, so nothing they show is lost with those nodes.
Status rebuild_page_tree(Loaded& loaded, const std::vector<std::uint32_t>& kept) {
    auto& doc = *loaded.doc;
    try {
        doc.pushInheritedAttributesToPage();
        auto root_node = doc.getTrailer().getKey("/Root").getKey("/Pages");
        if (!root_node.isIndirect() || !root_node.isDictionary()) {
            return fail(AppError::file_system("document catalog has no page tree root"));
        }
        auto kids = QPDFObjectHandle::newArray();
        for (auto p : kept) {
            auto page = loaded.pages[p - 1];
            page.replaceKey("/Parent", root_node);
            kids.appendItem(page);
        }
        root_node.replaceKey("/Kids", kids);
        root_node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kept.size())));
        if (auto labels = labels_of_pages(doc, kept)) doc.getRoot().replaceKey("/PageLabels", *labels);
        doc.updateAllPagesCache();
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return {};
}

// Removes the listed pages (1-based, ascending, distinct). The removed page objects become null so that
// nothing else in the file (outlines, links, forms) can keep their content reachable in the output.
Status remove_pages(Loaded& loaded, const std::vector<std::uint32_t>& numbers) {
    std::vector<bool> dropped(loaded.n + 1, false);
    for (auto p : numbers) dropped[p] = true;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t p = 1; p <= loaded.n; ++p) {
        if (!dropped[p]) kept.push_back(p);
    }
    if (auto ok = rebuild_page_tree(loaded, kept); !ok) return ok;
    try {
        for (auto p : numbers) loaded.doc->replaceObject(loaded.pages[p - 1].getObjGen(), QPDFObjectHandle::newNull());
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return {};
}

// The pages to turn, checked in the order given: in range, each once.
Status check_rotated_pages(const std::vector<std::uint32_t>& pages, std::uint32_t n) {
    std::unordered_set<std::uint32_t> seen;
    for (auto p : pages) {
        if (p < 1 || p > n) return fail(out_of_range(p, n));
        if (!seen.insert(p).second) {
            return fail(AppError::plan_validation(fmt::format("rotatePages: duplicate page number {}", p)));
        }
    }
    return {};
}

// Wrapping 32-bit sum, as the page sent a signed angle.
std::int32_t turned(std::int32_t rotation, std::int32_t degrees) {
    return snap_rotation(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(rotation) + static_cast<std::uint32_t>(degrees)));
}

// Each page's angle by page number, checked: in range and each once first, then (in page order, so the
// lowest page with a bad angle is the one named) each angle one of 0, 90, 180 and 270. Pages at 0 stay
// as they are and are left out.
Result<std::map<std::uint32_t, std::int32_t>> checked_orientations(const std::vector<PageOrientation>& orientations,
                                                                   std::uint32_t n) {
    std::map<std::uint32_t, std::int32_t> angles;
    for (const auto& o : orientations) {
        if (o.page_number < 1 || o.page_number > n) return fail(out_of_range(o.page_number, n));
        if (!angles.emplace(o.page_number, o.original_orientation_angle).second) {
            return fail(
                AppError::plan_validation(fmt::format("autoRotatePages: duplicate page number {}", o.page_number)));
        }
    }
    for (auto it = angles.begin(); it != angles.end();) {
        const auto [p, a] = *it;
        if (a != 0 && a != 90 && a != 180 && a != 270) {
            return fail(AppError::plan_validation(
                fmt::format("originalOrientationAngle must be 0, 90, 180, or 270 (page {})", p)));
        }
        it = a == 0 ? angles.erase(it) : std::next(it);
    }
    return angles;
}

}  // namespace

Result<Path> rotate_pages(const FsEntry& source, const std::vector<std::uint32_t>& pages, std::int32_t degrees,
                          const OutputTarget& output) {
    auto loaded = load_pages(source);
    if (!loaded) return fail(loaded.error());
    if (auto ok = check_rotated_pages(pages, loaded->n); !ok) return fail(ok.error());
    try {
        for (auto p : pages) {
            auto page = loaded->pages[p - 1];
            set_page_rotation(page, turned(page_rotation(page), degrees));
        }
        return save_and_let_go(*loaded, output, planned_pages(loaded->pages, true));
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

Result<Path> auto_rotate_pages(const FsEntry& source, const std::vector<PageOrientation>& orientations,
                               const OutputTarget& output) {
    auto loaded = load_pages(source);
    if (!loaded) return fail(loaded.error());
    auto angles = checked_orientations(orientations, loaded->n);
    if (!angles) return fail(angles.error());
    try {
        for (const auto& [p, a] : *angles) {
            auto page = loaded->pages[p - 1];
            set_page_rotation(page, snap_rotation(page_rotation(page) - a + 360));
        }
        return save_and_let_go(*loaded, output, planned_pages(loaded->pages, true));
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

namespace {

Status check_new_order(const std::vector<std::uint32_t>& new_order, std::uint32_t n) {
    if (new_order.size() != n) return fail(AppError::plan_validation("newOrder length must match page count"));
    std::vector<bool> seen(std::size_t{n} + 1, false);
    for (auto v : new_order) {
        if (v < 1 || v > n || seen[v]) {
            return fail(AppError::plan_validation(fmt::format("newOrder must be a permutation of 1..={}", n)));
        }
        seen[v] = true;
    }
    return {};
}

// The listed pages (1-based) ascending and each once, after the range check.
Result<std::vector<std::uint32_t>> distinct_deleted(const std::vector<std::uint32_t>& excluded, std::uint32_t n) {
    for (auto p : excluded) {
        if (p < 1 || p > n) return fail(out_of_range(p, n));
    }
    std::vector<std::uint32_t> distinct(excluded);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (n != 0 && distinct.size() >= n) {
        return fail(AppError::plan_validation(fmt::format("Cannot delete every page (document has {} pages)", n)));
    }
    return distinct;
}

}  // namespace

Result<Path> reorder_pages(const FsEntry& source, const std::vector<std::uint32_t>& new_order,
                           const OutputTarget& output) {
    auto loaded = load_pages(source);
    if (!loaded) return fail(loaded.error());
    if (auto ok = check_new_order(new_order, loaded->n); !ok) return fail(ok.error());
    if (auto ok = rebuild_page_tree(*loaded, new_order); !ok) return fail(ok.error());
    return save_and_let_go(*loaded, output, planned_count(new_order.size()));
}

Result<Path> delete_pages(const FsEntry& source, const std::vector<std::uint32_t>& excluded,
                          const OutputTarget& output) {
    auto loaded = load_pages(source);
    if (!loaded) return fail(loaded.error());
    auto distinct = distinct_deleted(excluded, loaded->n);
    if (!distinct) return fail(distinct.error());
    if (auto ok = remove_pages(*loaded, *distinct); !ok) return fail(ok.error());
    return save_and_let_go(*loaded, output, planned_count(loaded->n - distinct->size()));
}

namespace {

AppError invalid_split_range() { return AppError::plan_validation("Invalid page range for split segment"); }

AppError split_past_end(std::uint32_t end, std::uint32_t n) {
    return AppError::plan_validation(fmt::format("endPage {} exceeds document page count {}", end, n));
}

std::vector<std::uint32_t> pages_outside(std::uint32_t n, std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint32_t> dropped;
    for (std::uint32_t p = 1; p <= n; ++p) {
        if (p < start || p > end) dropped.push_back(p);
    }
    return dropped;
}

// Writes pages start..end of a document that stays loaded for the next segment; the result is read back
// and published by the caller (`split_pdf_segments`). The other pages are made null only while this
// segment is written (as `remove_pages` leaves them): each is swapped with a null object of its own and
// swapped back afterwards, so no copy of a page is made and every handle to a page sees it again for the
// next segment.
Result<WrittenDocument> write_segment(Loaded& loaded, std::vector<QPDFObjectHandle>& placeholders, std::uint32_t start,
                                      std::uint32_t end, const OutputTarget& output) {
    const auto dropped = pages_outside(loaded.n, start, end);
    std::vector<std::uint32_t> kept;
    for (auto p = start; p <= end; ++p) kept.push_back(p);
    // The segment's page labels stand in the catalog only while it is written.
    QPDFObjectHandle labels = QPDFObjectHandle::newNull();
    std::size_t swapped = 0;
    const auto swap_back = [&]() -> Status {
        try {
            for (; swapped > 0; --swapped) {
                const auto p = dropped[swapped - 1];
                loaded.doc->swapObjects(loaded.pages[p - 1].getObjGen(), placeholders[p - 1].getObjGen());
            }
            if (labels.isNull()) {
                loaded.doc->getRoot().removeKey("/PageLabels");
            } else {
                loaded.doc->getRoot().replaceKey("/PageLabels", labels);
            }
        } catch (const std::exception& e) {
            return fail(AppError::file_system(e.what()));
        }
        return {};
    };
    try {
        labels = loaded.doc->getRoot().getKey("/PageLabels");
        if (auto ok = rebuild_page_tree(loaded, kept); !ok) {
            (void)swap_back();
            return fail(ok.error());
        }
        if (placeholders.empty()) {
            placeholders.reserve(loaded.n);
            for (std::uint32_t p = 0; p < loaded.n; ++p) {
                placeholders.push_back(loaded.doc->makeIndirectObject(QPDFObjectHandle::newNull()));
            }
        }
        for (auto p : dropped) {
            loaded.doc->swapObjects(loaded.pages[p - 1].getObjGen(), placeholders[p - 1].getObjGen());
            ++swapped;
        }
    } catch (const std::exception& e) {
        (void)swap_back();
        return fail(AppError::file_system(e.what()));
    }
    auto written = write_document(*loaded.doc, output);
    if (auto ok = swap_back(); !ok) return fail(ok.error());
    return written;
}

}  // namespace

Result<Path> split_pdf(const FsEntry& source, std::uint32_t start, std::uint32_t end, const OutputTarget& output) {
    if (start < 1 || start > end) return fail(invalid_split_range());
    auto loaded = load_pages(source);
    if (!loaded) return fail(loaded.error());
    if (end > loaded->n) return fail(split_past_end(end, loaded->n));
    if (auto ok = remove_pages(*loaded, pages_outside(loaded->n, start, end)); !ok) return fail(ok.error());
    return save_and_let_go(*loaded, output, planned_count(end - start + 1));
}

Result<std::vector<Path>> split_pdf_segments(const FsEntry& source, const std::vector<SplitPart>& parts) {
    std::vector<Path> written;
    std::optional<Loaded> loaded;
    std::vector<QPDFObjectHandle> placeholders;
    // The segment written and checked last, published once the next one is (its sync meanwhile ends
    // beside that work rather than before it); only one is ever held, so only one file is open.
    std::optional<WrittenDocument> pending;
    const auto publish_pending = [&]() -> Status {
        auto path = publish_synced(std::move(*pending), parts[written.size()].output);
        pending.reset();
        if (!path) return fail(path.error());
        written.push_back(std::move(*path));
        return {};
    };
    const auto failed = [&](AppError e) -> Result<std::vector<Path>> {
        // The error answered is the first segment's that fails, as if each were published before the next
        // is written: the pending one is published first, and its failure is the one answered.
        if (pending) {
            if (auto ok = publish_pending(); !ok) e = ok.error();
        }
        // A split is all or nothing: the earlier segments' files go again.
        for (std::size_t i = 0; i < written.size(); ++i) remove_published(parts[i].output, written[i]);
        return fail(std::move(e));
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        // The range is checked before the source is opened, as for a single segment.
        if (part.start < 1 || part.start > part.end) return failed(invalid_split_range());
        if (!loaded) {
            auto with = load_pages(source);
            if (!with) return failed(with.error());
            loaded = std::move(*with);
        }
        if (part.end > loaded->n) return failed(split_past_end(part.end, loaded->n));
        auto segment = write_segment(*loaded, placeholders, part.start, part.end, part.output);
        if (!segment) return failed(segment.error());
        if (i + 1 == parts.size()) {
            // After the last segment nothing reads the source: it goes before the read-back, as in
            // `save_and_let_go`.
            placeholders.clear();
            loaded.reset();
        }
        if (auto ok = check_result(*segment, planned_count(part.end - part.start + 1)); !ok) {
            return failed(ok.error());
        }
        if (pending) {
            if (auto ok = publish_pending(); !ok) return failed(ok.error());
        }
        pending = std::move(*segment);
    }
    if (pending) {
        if (auto ok = publish_pending(); !ok) return failed(ok.error());
    }
    return written;
}

}  // namespace ondrel::pdf
