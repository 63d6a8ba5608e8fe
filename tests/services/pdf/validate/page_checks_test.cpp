/*
 * Pins the page rules for PDF edits and the exact text of each complaint. Most cases are rows of a
 * table: an operation and a page count, if one is known, go into check_operation_pages, which
 * answers with the first failure or with nothing when the operation passes. Without a page count
 * the upper bound cannot be tested, so those rows cover what can be judged from the operation
 * alone. The remaining tests count pages in files on disk, which is where a known page count can
 * come from.
 */
#include "services/pdf/validate/page_checks.hpp"

#include <gtest/gtest.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

struct CheckCase {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    PdfEditOperation op;
    std::optional<std::uint32_t> pages;  // none: the unbounded form
    std::optional<std::string> message;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PageChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PageChecks, FirstFailureInOrder) {
    // Compares the whole optional, so a row fails on different wording as well as on a message
    // that is missing or not expected.
    EXPECT_EQ(check_operation_pages(GetParam().op, GetParam().pages), GetParam().message);
}

// Degrees are judged before pages: page 9 of 5 with 0 degrees reports the degrees. Range comes
// before repeats: {7, 7} of 5 pages reports page 7 as out of range, while {3, 3} reports the
// duplicate. An empty list passes. The paths are fixed text; no row creates a.pdf, as the check
// works on the numbers.
PdfEditOperation rotate(std::vector<std::uint32_t> pages, std::int32_t degrees = 90) {
    return RotatePages{"a.pdf", std::move(pages), degrees, "o.pdf"};
}
// Pairs of page number and original angle. Unlike the rotation above, an angle of 0 is accepted
// here, and a wrong angle such as 45 is reported with its page.
PdfEditOperation autorot(std::vector<PageOrientation> o) { return AutoRotatePages{"a.pdf", std::move(o), "o.pdf"}; }
// Deleting {1, 2, 3} from 3 pages is refused because nothing would be left, but passes when the
// page count is unknown. An empty list passes even for 0 pages, where the number deleted equals
// the number present.
PdfEditOperation del(std::vector<std::uint32_t> pages) { return DeletePages{"a.pdf", std::move(pages), "o.pdf"}; }
// The order must name each page once. With a known page count that sets the length, so {2, 1}
// fails for 3 pages. Without one the list's own length is used: {1, 3} has two entries and so must
// be a permutation of 1..=2. An empty order passes for 0 pages but fails when the count is
// unknown.
PdfEditOperation reorder(std::vector<std::uint32_t> order) { return ReorderPages{"a.pdf", std::move(order), "o.pdf"}; }
// Each pair is a first and last page, both included, so {1, 10} covers a 10-page file. {3, 2} and
// {0, 2} are invalid in themselves, whereas {2, 11} fails only against a known count of 10.
PdfEditOperation split(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    Split s{"a.pdf", {}};
    for (auto [a, b] : ranges) s.segments.push_back({a, b, "p.pdf"});
    return s;
}

// Two empty values with different meanings: the first says that the page count is unknown, the
// second that no message is expected.
constexpr std::nullopt_t kUnbounded = std::nullopt;
const std::optional<std::string> kPasses = std::nullopt;

// Several rows break two rules at once to fix which one is reported. Changing the order of the
// checks breaks these rows even if every rule still holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageChecks,
    ::testing::Values(
        CheckCase{"rotate_range_before_repeat", rotate({7, 7}), 5, "Page 7 out of range (document has 5 pages)"},
        CheckCase{"rotate_repeat", rotate({3, 3}), 5, "rotatePages: duplicate page_number 3"},
        CheckCase{"rotate_zero_bounded", rotate({0}), 5, "Page 0 out of range (document has 5 pages)"},
        CheckCase{"rotate_zero_unbounded", rotate({0}), kUnbounded, "Page 0 out of range (must be >= 1)"},
        CheckCase{"rotate_repeat_unbounded", rotate({2, 2}), kUnbounded, "rotatePages: duplicate page_number 2"},
        CheckCase{"rotate_degrees_first", rotate({9}, 0), 5, "rotationDegrees must be 90, 180, or 270"},
        CheckCase{"rotate_45", rotate({1}, 45), 5, "rotationDegrees must be 90, 180, or 270"},
        CheckCase{"rotate_minus_90", rotate({1}, -90), kUnbounded, "rotationDegrees must be 90, 180, or 270"},
        CheckCase{"rotate_empty", rotate({}), 5, kPasses}, CheckCase{"rotate_ok", rotate({1, 5}, 270), 5, kPasses},
        CheckCase{"auto_bad_angle", autorot({{2, 45}}), 5,
                  "originalOrientationAngle must be 0, 90, 180, or 270 (page 2)"},
        CheckCase{"auto_range", autorot({{6, 90}}), 5, "autoRotatePages: page 6 out of range (document has 5 pages)"},
        CheckCase{"auto_zero_unbounded", autorot({{0, 90}}), kUnbounded, "autoRotatePages: pageNumber must be >= 1"},
        CheckCase{"auto_repeat", autorot({{1, 90}, {1, 0}}), 5, "autoRotatePages: duplicate page_number 1"},
        CheckCase{"auto_zero_angle", autorot({{1, 0}}), 5, kPasses},
        CheckCase{"auto_empty", autorot({}), kUnbounded, kPasses},
        CheckCase{"delete_every_page", del({1, 2, 3}), 3,
                  "excludePageNumbers: cannot delete every page (document has 3 pages)"},
        CheckCase{"delete_two_of_three", del({1, 2}), 3, kPasses}, CheckCase{"delete_empty", del({}), 3, kPasses},
        CheckCase{"delete_empty_of_none", del({}), 0, kPasses},
        CheckCase{"delete_range", del({4}), 3, "excludePageNumbers: page 4 out of range (document has 3 pages)"},
        CheckCase{"delete_repeat", del({2, 2}), 3, "excludePageNumbers: duplicate page_number 2"},
        CheckCase{"delete_zero_unbounded", del({0}), kUnbounded,
                  "excludePageNumbers: page 0 out of range (must be >= 1)"},
        CheckCase{"delete_many_unbounded", del({1, 2, 3}), kUnbounded, kPasses},
        CheckCase{"reorder_short", reorder({2, 1}), 3, "newOrder must be a permutation of 1..=3"},
        CheckCase{"reorder_ok", reorder({3, 1, 2}), 3, kPasses},
        CheckCase{"reorder_empty_of_none", reorder({}), 0, kPasses},
        CheckCase{"reorder_empty_bounded", reorder({}), 2, "newOrder must be a permutation of 1..=2"},
        CheckCase{"reorder_gap_unbounded", reorder({1, 3}), kUnbounded, "newOrder must be a permutation of 1..=2"},
        CheckCase{"reorder_empty_unbounded", reorder({}), kUnbounded, "reorderPages: newOrder must not be empty"},
        CheckCase{"reorder_repeat_unbounded", reorder({2, 2}), kUnbounded, "reorderPages: duplicate page number 2"},
        CheckCase{"reorder_zero_unbounded", reorder({0, 1}), kUnbounded, "reorderPages: page numbers must be >= 1"},
        CheckCase{"merge_one", PdfEditOperation(Merge{{"a.pdf"}, "o.pdf"}), 4,
                  "merge requires at least two source PDFs"},
        CheckCase{"merge_two", PdfEditOperation(Merge{{"a.pdf", "b.pdf"}, "o.pdf"}), kUnbounded, kPasses},
        CheckCase{"split_none", split({}), 10, "split requires at least one segment"},
        CheckCase{"split_inverted", split({{3, 2}}), 10, "Invalid segment 3-2"},
        CheckCase{"split_zero", split({{0, 2}}), kUnbounded, "Invalid segment 0-2"},
        CheckCase{"split_beyond", split({{2, 11}}), 10,
                  "Segment 2-11 is out of range for a 10-page PDF (use inclusive 1-based pages within 1..=10)"},
        CheckCase{"split_beyond_unbounded", split({{2, 11}}), kUnbounded, kPasses},
        CheckCase{"split_whole", split({{1, 10}}), 10, kPasses}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CountPdfPages, CountsARealDocument) {
    testing::TempDir dir;
    testing::write_pdf(dir / "twelve.pdf", std::vector<int>(12, 200));
    EXPECT_EQ(count_pdf_pages(dir / "twelve.pdf"), 12u);
    // The groups hold 2 and 3 pages, which must add up to 5; counting the groups themselves would
    // give 2.
    testing::write_nested_pdf(dir / "nested.pdf", {{100, 0, 2}, {300, 90, 3}});
    EXPECT_EQ(count_pdf_pages(dir / "nested.pdf"), 5u);
}

// A file that is not a PDF and a file that does not exist must both come back as an error of the
// same kind rather than as a count of 0. The wording is left open.
TEST(CountPdfPages, NotAPdfOrMissingIsAFileSystemError) {
    testing::TempDir dir;
    testing::write_file(dir / "notes.txt", "just text");
    const auto text = count_pdf_pages(dir / "notes.txt");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), AppErrorKind::FileSystem);
    EXPECT_FALSE(text.error().message().empty());
    const auto missing = count_pdf_pages(dir / "missing.pdf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppErrorKind::FileSystem);
}

}  // namespace
}  // namespace ondrel::pdf
