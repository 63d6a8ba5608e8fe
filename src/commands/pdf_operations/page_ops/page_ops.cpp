/*
 * Rotates, reorders, deletes and splits the pages of one PDF and publishes the result as a new
 * output file. Each operation loads the document with its page list, checks the 1-based page
 * numbers against it, edits the qpdf objects in memory and only then saves. Rotations touch page
 * dictionaries alone and may be saved as an appended update, while the others rebuild the page
 * tree and write the whole document. Splitting into several segments keeps one loaded document and
 * puts its pages back after each write, so page numbers mean the same for every segment.
 */
#include "commands/pdf_operations/page_ops/page_ops.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/descriptor_source.hpp"
#include "commands/pdf_operations/page_ops/document.hpp"
#include "commands/pdf_operations/page_ops/rotation.hpp"
#include "commands/pdf_operations/page_ops/save.hpp"
#include "commands/pdf_operations/page_ops/update_section.hpp"

namespace ondrel::pdf {

namespace {

// The page handles refer to objects owned by `doc`, so the two must live together. Page p is
// `pages[p - 1]`, in the order the source had at loading, even after the page tree is rebuilt.
struct Loaded {
    std::unique_ptr<QPDF> doc;
    std::vector<QPDFObjectHandle> pages;
    std::uint32_t n = 0;
    std::shared_ptr<DescriptorInputSource> input;
};

Result<Loaded> load_with_pages(const FsEntry& source) {
    auto opened = open_document(source);
    if (!opened) return fail(opened.error());
    auto pages = document_pages(*opened->doc);
    if (!pages) return fail(pages.error());
    const auto n = static_cast<std::uint32_t>(pages->size());
    return Loaded{std::move(opened->doc), std::move(*pages), n, std::move(opened->input)};
}

// Saves a document of which only the `changed` page dictionaries differ from the source: as the source's
// bytes and an update section where that gives the same document, else as a full rewrite.
Result<Path> save_changed_pages(Loaded& loaded, const std::vector<QPDFObjectHandle>& changed,
                                const OutputTarget& output) {
    if (!changed.empty()) {
        std::optional<std::string> section;
        std::optional<FileTail> tail;
        try {
            tail = read_file_tail(loaded.input->fd());
            if (tail && update_suits(*loaded.doc, *tail)) section = update_section(*loaded.doc, changed, *tail);
        } catch (const std::exception& e) {
            return fail(AppError::file_system(e.what()));
        }
        // A section is built only from a tail that was read, so `tail` is set whenever `section`
        // is. Without a section the full rewrite below takes over; a thrown error has already
        // ended the save.
        if (section) return save_update_atomically(loaded.input->fd(), tail->size, *section, output);
    }
    return save_document_atomically(*loaded.doc, output);
}

AppError out_of_range(std::uint32_t p, std::uint32_t n) {
    return AppError::plan_validation(fmt::format("Page {} out of range (document has {} pages)", p, n));
}

// Makes `kept` (in this order) the only pages, as direct kids of the page-tree root. What pages inherited
// from intermediate nodes moves onto the pages first, so nothing they show is lost with those nodes.
Status rebuild_page_tree(QPDF& doc, const std::vector<QPDFObjectHandle>& kept) {
    try {
        // This must run while the old tree still stands, since it follows that tree to find what
        // each page inherits.
        doc.pushInheritedAttributesToPage();
        auto root_node = doc.getTrailer().getKey("/Root").getKey("/Pages");
        if (!root_node.isIndirect() || !root_node.isDictionary()) {
            return fail(AppError::file_system("document catalog has no page tree root"));
        }
        auto kids = QPDFObjectHandle::newArray();
        for (auto page : kept) {
            page.replaceKey("/Parent", root_node);
            kids.appendItem(page);
        }
        root_node.replaceKey("/Kids", kids);
        root_node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kept.size())));
        // The edit went past qpdf's page functions, so its cached page list still describes the
        // old tree until refreshed here.
        doc.updateAllPagesCache();
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return {};
}

// Removes the listed pages (1-based, ascending, distinct). The removed page objects become null so that
// nothing else in the file (outlines, links, forms) can keep their content reachable in the output.
Status remove_pages(Loaded& loaded, const std::vector<std::uint32_t>& numbers) {
    // One slot more than there are pages lets the 1-based number index directly; slot 0 stays
    // unused. Callers must have checked the range, since nothing here does.
    std::vector<bool> dropped(loaded.n + 1, false);
    for (auto p : numbers) dropped[p] = true;
    std::vector<QPDFObjectHandle> kept;
    for (std::uint32_t p = 1; p <= loaded.n; ++p) {
        if (!dropped[p]) kept.push_back(loaded.pages[p - 1]);
    }
    // The tree lets go of the removed pages before they turn null; the other way round, the old
    // tree would be walked with null kids in it.
    if (auto ok = rebuild_page_tree(*loaded.doc, kept); !ok) return ok;
    try {
        for (auto p : numbers) loaded.doc->replaceObject(loaded.pages[p - 1].getObjGen(), QPDFObjectHandle::newNull());
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return {};
}

}  // namespace

Result<Path> rotate_pages(const FsEntry& source, const std::vector<std::uint32_t>& pages, std::int32_t degrees,
                          const OutputTarget& output) {
    auto loaded = load_with_pages(source);
    if (!loaded) return fail(loaded.error());
    std::unordered_set<std::uint32_t> seen;
    std::vector<QPDFObjectHandle> changed;
    try {
        // Pages are edited as they are checked, so a bad number can follow some edits. These exist
        // only in memory, and returning here leaves nothing saved.
        for (auto p : pages) {
            if (p < 1 || p > loaded->n) return fail(out_of_range(p, loaded->n));
            if (!seen.insert(p).second) {
                return fail(AppError::plan_validation(fmt::format("rotatePages: duplicate page number {}", p)));
            }
            auto page = loaded->pages[p - 1];
            // Wrapping 32-bit sum, as the page sent a signed angle.
            const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(page_rotation(page)) +
                                                       static_cast<std::uint32_t>(degrees));
            set_page_rotation(page, snap_rotation(sum));
            changed.push_back(page);
        }
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return save_changed_pages(*loaded, changed, output);
}

Result<Path> auto_rotate_pages(const FsEntry& source, const std::vector<PageOrientation>& orientations,
                               const OutputTarget& output) {
    auto loaded = load_with_pages(source);
    if (!loaded) return fail(loaded.error());
    std::map<std::uint32_t, std::int32_t> angles;
    for (const auto& o : orientations) {
        if (o.page_number < 1 || o.page_number > loaded->n) return fail(out_of_range(o.page_number, loaded->n));
        // `emplace` leaves an existing entry alone and reports false, which exposes a duplicate
        // even when both angles agree.
        if (!angles.emplace(o.page_number, o.original_orientation_angle).second) {
            return fail(
                AppError::plan_validation(fmt::format("autoRotatePages: duplicate page number {}", o.page_number)));
        }
    }
    std::vector<QPDFObjectHandle> changed;
    try {
        // In page order, so a bad angle is reported for the lowest page that carries one.
        for (const auto& [p, a] : angles) {
            // An angle of 0 asks for no edit. When every angle is 0, `changed` stays empty and the
            // document gets the full rewrite.
            if (a == 0) continue;
            if (a != 90 && a != 180 && a != 270) {
                return fail(AppError::plan_validation(
                    fmt::format("originalOrientationAngle must be 0, 90, 180, or 270 (page {})", p)));
            }
            auto page = loaded->pages[p - 1];
            // The angle is taken off the present rotation, and adding 360 keeps a rotation of 0 or
            // more from going negative: a page at 0 with angle 90 gives 270, one at 90 with angle
            // 270 gives 180.
            set_page_rotation(page, snap_rotation(page_rotation(page) - a + 360));
            changed.push_back(page);
        }
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    return save_changed_pages(*loaded, changed, output);
}

Result<Path> reorder_pages(const FsEntry& source, const std::vector<std::uint32_t>& new_order,
                           const OutputTarget& output) {
    auto loaded = load_with_pages(source);
    if (!loaded) return fail(loaded.error());
    const auto n = loaded->n;
    // The right length, with each value in range and none repeated, is enough to prove a
    // permutation, so no page can be missing.
    if (new_order.size() != n) return fail(AppError::plan_validation("newOrder length must match page count"));
    std::unordered_set<std::uint32_t> seen;
    for (auto v : new_order) {
        if (v < 1 || v > n || !seen.insert(v).second) {
            return fail(AppError::plan_validation(fmt::format("newOrder must be a permutation of 1..={}", n)));
        }
    }
    std::vector<QPDFObjectHandle> ordered;
    for (auto v : new_order) ordered.push_back(loaded->pages[v - 1]);
    if (auto ok = rebuild_page_tree(*loaded->doc, ordered); !ok) return fail(ok.error());
    return save_document_atomically(*loaded->doc, output);
}

Result<Path> delete_pages(const FsEntry& source, const std::vector<std::uint32_t>& excluded,
                          const OutputTarget& output) {
    auto loaded = load_with_pages(source);
    if (!loaded) return fail(loaded.error());
    const auto n = loaded->n;
    for (auto p : excluded) {
        if (p < 1 || p > n) return fail(out_of_range(p, n));
    }
    std::vector<std::uint32_t> distinct(excluded);
    // Repeats are allowed here, unlike in rotation: [3, 1, 3] becomes [1, 3]. Without this step,
    // [1, 1] in a two-page document would count as deleting every page.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // A document with no pages gets past this only with an empty list, since any number was out of
    // range above.
    if (n != 0 && distinct.size() >= n) {
        return fail(AppError::plan_validation(fmt::format("Cannot delete every page (document has {} pages)", n)));
    }
    if (auto ok = remove_pages(*loaded, distinct); !ok) return fail(ok.error());
    return save_document_atomically(*loaded->doc, output);
}

namespace {

AppError invalid_split_range() { return AppError::plan_validation("Invalid page range for split segment"); }

AppError split_past_end(std::uint32_t end, std::uint32_t n) {
    return AppError::plan_validation(fmt::format("endPage {} exceeds document page count {}", end, n));
}

// Ascending and distinct, as `remove_pages` expects: 5 pages with 2..4 kept give [1, 5].
std::vector<std::uint32_t> pages_outside(std::uint32_t n, std::uint32_t start, std::uint32_t end) {
    std::vector<std::uint32_t> dropped;
    for (std::uint32_t p = 1; p <= n; ++p) {
        if (p < start || p > end) dropped.push_back(p);
    }
    return dropped;
}

// Writes pages start..end of a document that stays loaded for the next segment. The other pages are made
// null only while this segment is written (as `remove_pages` leaves them): each is swapped with a null
// object of its own and swapped back afterwards, so no copy of a page is made and every handle to a page
// sees it again for the next segment.
Result<Path> write_segment(Loaded& loaded, std::vector<QPDFObjectHandle>& placeholders, std::uint32_t start,
                           std::uint32_t end, const OutputTarget& output) {
    const auto dropped = pages_outside(loaded.n, start, end);
    // Pages 2..4 are the indexes 1, 2 and 3. The caller must have checked the range, as the
    // iterators do not.
    std::vector<QPDFObjectHandle> kept(loaded.pages.begin() + (start - 1), loaded.pages.begin() + end);
    // Counts the swaps done so far, so that undoing after a failure halfway touches just those
    // pages; swapping one that was never swapped would hide it.
    std::size_t swapped = 0;
    const auto swap_back = [&]() -> Status {
        try {
            for (; swapped > 0; --swapped) {
                const auto p = dropped[swapped - 1];
                loaded.doc->swapObjects(loaded.pages[p - 1].getObjGen(), placeholders[p - 1].getObjGen());
            }
        } catch (const std::exception& e) {
            return fail(AppError::file_system(e.what()));
        }
        return {};
    };
    try {
        // The tree is rebuilt while every page is in place, as the previous tree may still name
        // pages this segment drops. The first call also moves inherited attributes onto all pages,
        // so later segments lose nothing when the original nodes are gone.
        if (auto ok = rebuild_page_tree(*loaded.doc, kept); !ok) return fail(ok.error());
        // One null object per page, made for the first segment and reused by the rest, which keeps
        // the document from growing with each segment.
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
    auto written = save_document_atomically(*loaded.doc, output);
    // The pages go back whether or not the save worked. If that fails, the document is unfit for
    // another segment, so a file already published is removed and the segment counts as failed.
    if (auto ok = swap_back(); !ok) {
        if (written) remove_published(output, *written);
        return fail(ok.error());
    }
    return written;
}

}  // namespace

Result<Path> split_pdf(const FsEntry& source, std::uint32_t start, std::uint32_t end, const OutputTarget& output) {
    if (start < 1 || start > end) return fail(invalid_split_range());
    auto loaded = load_with_pages(source);
    if (!loaded) return fail(loaded.error());
    if (end > loaded->n) return fail(split_past_end(end, loaded->n));
    if (auto ok = remove_pages(*loaded, pages_outside(loaded->n, start, end)); !ok) return fail(ok.error());
    return save_document_atomically(*loaded->doc, output);
}

Result<std::vector<Path>> split_pdf_segments(const FsEntry& source, const std::vector<SplitPart>& parts) {
    std::vector<Path> written;
    // Loaded at the first part with a valid range and shared by the rest; an empty list of parts
    // never opens the source.
    std::optional<Loaded> loaded;
    std::vector<QPDFObjectHandle> placeholders;
    const auto failed = [&](AppError e) -> Result<std::vector<Path>> {
        // A split is all or nothing: the earlier segments' files go again.
        for (std::size_t i = 0; i < written.size(); ++i) remove_published(parts[i].output, written[i]);
        return fail(std::move(e));
    };
    for (const auto& part : parts) {
        // The range is checked before the source is opened, as for a single segment.
        if (part.start < 1 || part.start > part.end) return failed(invalid_split_range());
        if (!loaded) {
            auto opened = load_with_pages(source);
            if (!opened) return failed(opened.error());
            loaded = std::move(*opened);
        }
        if (part.end > loaded->n) return failed(split_past_end(part.end, loaded->n));
        auto path = write_segment(*loaded, placeholders, part.start, part.end, part.output);
        if (!path) return failed(path.error());
        // Added in the order of `parts`, so that on failure the same index pairs each path with
        // the output it was published to.
        written.push_back(std::move(*path));
    }
    return written;
}

}  // namespace ondrel::pdf
