/*
 * Tests the page arguments of one edit operation and answers the first message that applies, or
 * nullopt when they pass. check_operation_pages picks the tests by the operation's kind, taking
 * the bounded form when a page count is given and the unbounded form otherwise. Plain page lists
 * go through check_page_list, which the callers hand their own range test and label. The checks
 * keep no state between calls; count_pdf_pages, which supplies a page count, is the one function
 * here that opens a document.
 */
#include "services/pdf/validate/page_checks.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "services/pdf/page_ops/document.hpp"

namespace ondrel::pdf {

// A turn of 0 is refused here, and so are 360 and -90: the value is compared as given, not reduced
// modulo 360.
CheckMessage check_rotation_degrees(std::int32_t degrees) {
    if (degrees == 90 || degrees == 180 || degrees == 270) return std::nullopt;
    return "rotationDegrees must be 90, 180, or 270";
}

namespace {

// Each page in list order: the range test first, then the repeat test ("{label}: duplicate page_number {}").
template <class RangeCheck>
CheckMessage check_page_list(const std::vector<std::uint32_t>& pages, RangeCheck&& out_of_range,
                             std::string_view label) {
    // Holds the pages already passed, so a repeat is found in one pass and reported at its second
    // place in the list.
    std::unordered_set<std::uint32_t> seen;
    for (auto p : pages) {
        // The order decides the message: with 5 pages, {2, 9, 2} reports 9 as out of range and
        // never reaches the second 2. An empty list passes.
        if (auto m = out_of_range(p)) return m;
        if (!seen.insert(p).second) return fmt::format("{}: duplicate page_number {}", label, p);
    }
    return std::nullopt;
}

}  // namespace

CheckMessage check_rotate_pages_bounded(const std::vector<std::uint32_t>& pages, std::uint32_t n) {
    return check_page_list(
        pages,
        [n](std::uint32_t p) -> CheckMessage {
            // Pages count from 1, so 0 is refused even though it is below n. With n = 0 any listed
            // page fails.
            if (p == 0 || p > n) return fmt::format("Page {} out of range (document has {} pages)", p, n);
            return std::nullopt;
        },
        "rotatePages");
}

// With no page count there is no upper limit: page 900 passes, while 0 and repeats are still
// refused.
CheckMessage check_rotate_pages_unbounded(const std::vector<std::uint32_t>& pages) {
    return check_page_list(
        pages,
        [](std::uint32_t p) -> CheckMessage {
            if (p == 0) return fmt::format("Page {} out of range (must be >= 1)", p);
            return std::nullopt;
        },
        "rotatePages");
}

namespace {

// Unlike a requested turn, an original angle may be 0, since a page can already stand upright.
bool is_right_angle(std::int32_t a) { return a == 0 || a == 90 || a == 180 || a == 270; }

// Serves both forms: an n with a value sets the upper limit, an empty one leaves just the test for
// 0. The angle is tested last, so its message names a page that is in range and listed for the
// first time.
CheckMessage check_auto_rotate(const std::vector<PageOrientation>& orientations, std::optional<std::uint32_t> n) {
    std::unordered_set<std::uint32_t> seen;
    for (const auto& o : orientations) {
        const auto p = o.page_number;
        if (n) {
            if (p == 0 || p > *n) {
                return fmt::format("autoRotatePages: page {} out of range (document has {} pages)", p, *n);
            }
        } else if (p == 0) {
            return "autoRotatePages: pageNumber must be >= 1";
        }
        if (!seen.insert(p).second) return fmt::format("autoRotatePages: duplicate page_number {}", p);
        if (!is_right_angle(o.original_orientation_angle)) {
            return fmt::format("originalOrientationAngle must be 0, 90, 180, or 270 (page {})", p);
        }
    }
    return std::nullopt;
}

}  // namespace

CheckMessage check_auto_rotate_bounded(const std::vector<PageOrientation>& orientations, std::uint32_t n) {
    return check_auto_rotate(orientations, n);
}

CheckMessage check_auto_rotate_unbounded(const std::vector<PageOrientation>& orientations) {
    return check_auto_rotate(orientations, std::nullopt);
}

// The list must be sound before its length means anything: once each number is known to be in
// range and unrepeated, the size is the number of pages that would be deleted.
CheckMessage check_excluded_pages_bounded(const std::vector<std::uint32_t>& pages, std::uint32_t n) {
    auto listed = check_page_list(
        pages,
        [n](std::uint32_t p) -> CheckMessage {
            if (p == 0 || p > n) {
                return fmt::format("excludePageNumbers: page {} out of range (document has {} pages)", p, n);
            }
            return std::nullopt;
        },
        "excludePageNumbers");
    if (listed) return listed;
    // In 32-bit arithmetic on purpose: a document without pages wraps and accepts the empty list.
    const std::uint32_t keepable = n - 1u;
    // At least one page has to remain. For n = 3, keepable is 2: {1, 2} passes and {1, 2, 3} is
    // refused.
    if (!(keepable >= static_cast<std::uint32_t>(pages.size()))) {
        return fmt::format("excludePageNumbers: cannot delete every page (document has {} pages)", n);
    }
    return std::nullopt;
}

// The rule that one page must remain needs the page count, so it is not tested here.
CheckMessage check_excluded_pages_unbounded(const std::vector<std::uint32_t>& pages) {
    return check_page_list(
        pages,
        [](std::uint32_t p) -> CheckMessage {
            if (p == 0) return fmt::format("excludePageNumbers: page {} out of range (must be >= 1)", p);
            return std::nullopt;
        },
        "excludePageNumbers");
}

// The length is compared first; n values that are distinct and within 1..n must then be all of
// them. For n = 3, {3, 1, 2} is accepted and {1, 1, 3} is not. An empty order is a permutation
// when n is 0.
bool is_page_permutation(const std::vector<std::uint32_t>& order, std::uint32_t n) {
    if (order.size() != n) return false;
    std::unordered_set<std::uint32_t> seen;
    for (auto v : order) {
        if (v == 0 || v > n || !seen.insert(v).second) return false;
    }
    return true;
}

// Shows that the list is a permutation of its own length; whether that length matches the document
// cannot be told without a page count.
CheckMessage check_new_order_unbounded(const std::vector<std::uint32_t>& order) {
    if (order.empty()) return "reorderPages: newOrder must not be empty";
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t largest = 0;
    for (auto v : order) {
        if (v == 0) return "reorderPages: page numbers must be >= 1";
        if (!seen.insert(v).second) return fmt::format("reorderPages: duplicate page number {}", v);
        largest = std::max(largest, v);
    }
    // Distinct values from 1 up whose largest equals their number leave no gap. {2, 3, 1} has
    // largest 3 and size 3 and passes; {1, 2, 4} has largest 4 and size 3 and fails.
    if (largest != order.size()) return fmt::format("newOrder must be a permutation of 1..={}", order.size());
    return std::nullopt;
}

CheckMessage check_merge_sources(std::size_t source_count) {
    if (source_count < 2) return "merge requires at least two source PDFs";
    return std::nullopt;
}

// Segments are tested one by one and not against each other, so overlaps, gaps and any order pass:
// 1-3 with 2-5 is accepted for 5 pages.
CheckMessage check_split_segments_bounded(const std::vector<SplitSegment>& segments, std::uint32_t n) {
    if (segments.empty()) return "split requires at least one segment";
    for (const auto& s : segments) {
        if (s.start_page == 0 || s.start_page > s.end_page) {
            return fmt::format("Invalid segment {}-{}", s.start_page, s.end_page);
        }
        // The test above has shown start_page <= end_page, so limiting the end limits the start as
        // well.
        if (s.end_page > n) {
            return fmt::format(
                "Segment {}-{} is out of range for a {}-page PDF (use inclusive 1-based pages within 1..={})",
                s.start_page, s.end_page, n, n);
        }
    }
    return std::nullopt;
}

// Finds empty and reversed segments such as 5-2, but an end beyond the document passes, as its
// length is not known.
CheckMessage check_split_segments_unbounded(const std::vector<SplitSegment>& segments) {
    if (segments.empty()) return "split requires at least one segment";
    for (const auto& s : segments) {
        if (s.start_page == 0 || s.start_page > s.end_page) {
            return fmt::format("Invalid segment {}-{}", s.start_page, s.end_page);
        }
    }
    return std::nullopt;
}

CheckMessage check_operation_pages(const PdfEditOperation& op, std::optional<std::uint32_t> n) {
    return std::visit(
        [n](const auto& k) -> CheckMessage {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, RotatePages>) {
                // The angle comes before the pages, so a wrong angle is reported even when the
                // page list is wrong too.
                if (auto m = check_rotation_degrees(k.rotation_degrees)) return m;
                return n ? check_rotate_pages_bounded(k.page_numbers, *n)
                         : check_rotate_pages_unbounded(k.page_numbers);
            } else if constexpr (std::is_same_v<K, AutoRotatePages>) {
                return n ? check_auto_rotate_bounded(k.page_orientations, *n)
                         : check_auto_rotate_unbounded(k.page_orientations);
            } else if constexpr (std::is_same_v<K, DeletePages>) {
                return n ? check_excluded_pages_bounded(k.exclude_page_numbers, *n)
                         : check_excluded_pages_unbounded(k.exclude_page_numbers);
            } else if constexpr (std::is_same_v<K, ReorderPages>) {
                if (!n) return check_new_order_unbounded(k.new_order);
                if (is_page_permutation(k.new_order, *n)) return std::nullopt;
                return fmt::format("newOrder must be a permutation of 1..={}", *n);
            } else if constexpr (std::is_same_v<K, Merge>) {
                // The page count plays no part for a merge, which names whole files; the number of
                // sources is tested either way.
                return check_merge_sources(k.source_paths.size());
            } else if constexpr (std::is_same_v<K, Split>) {
                return n ? check_split_segments_bounded(k.segments, *n) : check_split_segments_unbounded(k.segments);
            } else {
                // The condition depends on K, so it is evaluated just for a kind that no branch
                // above takes, and the failure comes when compiling rather than when running.
                static_assert(kUnhandledOperation<K>);
            }
        },
        op);
}

// A failed load hands its error on unchanged. The count is not kept here, so asking again for the
// same path calls the loader again.
Result<std::uint32_t> count_pdf_pages(const std::filesystem::path& path) {
    auto doc = load_document(path);
    if (!doc) return fail(doc.error());
    return page_count(**doc);
}

}  // namespace ondrel::pdf
