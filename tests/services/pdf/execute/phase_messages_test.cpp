// The same faulty operation as the validation words it and as the run words it: the two phases have
// their own texts.

#include <gtest/gtest.h>

#include "services/pdf/execute/batch.hpp"
#include "services/pdf/validate/page_checks.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

// One faulty operation with the text expected from each phase. The name becomes the suffix of the
// test's name.
struct PhaseCase {
    const char* name;
    PdfEditOperation op;  // on src.pdf, a document of 3 pages
    const char* validation;
    const char* execution;  // the run's row text
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its reports
// instead of the raw bytes of the struct.
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class PhaseMessages : public ::testing::TestWithParam<PhaseCase> {
protected:
    testing::TempDir dir;
    // Each case gets its own folder and a fresh source, so the check for a missing o.pdf cannot be
    // upset by another case.
    void SetUp() override { testing::write_pdf(dir / "src.pdf", {1, 2, 3}); }
};

TEST_P(PhaseMessages, EachPhaseUsesItsOwnText) {
    const auto& c = GetParam();
    // The validation is given just the page count, 3, and never opens the file; the run below
    // finds the count in src.pdf itself. The two 3s have to agree for the texts to be comparable.
    EXPECT_EQ(check_operation_pages(c.op, 3u), std::optional<std::string>(c.validation));
    const auto r = execute_pdf_operation(dir.path(), hold_roots({dir.path()}), c.op, std::nullopt, U'-');
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.execution);
    // Every case writes to o.pdf, so this one check covers them all: a refused operation leaves no
    // output behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pdf"));
}

// Some pairs differ in more than wording. For the order {2, 1} the validation speaks of a
// permutation, while the run reports the length, 2 against 3, and mentions the permutation only
// when the length fits, as with {1, 1, 3}. For merges the validation asks for two sources and the
// run for one, so an empty list is used, which both refuse. The run's texts carry the prefix that
// display() adds.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhaseMessages,
    ::testing::Values(
        PhaseCase{"rotate_repeat", RotatePages{"src.pdf", {2, 2}, 90, "o.pdf"}, "rotatePages: duplicate page_number 2",
                  "Plan validation error: rotatePages: duplicate page number 2"},
        PhaseCase{"rotate_range", RotatePages{"src.pdf", {4}, 90, "o.pdf"},
                  "Page 4 out of range (document has 3 pages)",
                  "Plan validation error: Page 4 out of range (document has 3 pages)"},
        PhaseCase{"auto_range", AutoRotatePages{"src.pdf", {{4, 90}}, "o.pdf"},
                  "autoRotatePages: page 4 out of range (document has 3 pages)",
                  "Plan validation error: Page 4 out of range (document has 3 pages)"},
        PhaseCase{"auto_repeat", AutoRotatePages{"src.pdf", {{1, 90}, {1, 90}}, "o.pdf"},
                  "autoRotatePages: duplicate page_number 1",
                  "Plan validation error: autoRotatePages: duplicate page number 1"},
        PhaseCase{"auto_angle", AutoRotatePages{"src.pdf", {{2, 45}}, "o.pdf"},
                  "originalOrientationAngle must be 0, 90, 180, or 270 (page 2)",
                  "Plan validation error: originalOrientationAngle must be 0, 90, 180, or 270 (page 2)"},
        PhaseCase{"delete_all", DeletePages{"src.pdf", {1, 2, 3}, "o.pdf"},
                  "excludePageNumbers: cannot delete every page (document has 3 pages)",
                  "Plan validation error: Cannot delete every page (document has 3 pages)"},
        PhaseCase{"reorder_short", ReorderPages{"src.pdf", {2, 1}, "o.pdf"}, "newOrder must be a permutation of 1..=3",
                  "Plan validation error: newOrder length must match page count"},
        PhaseCase{"reorder_repeat", ReorderPages{"src.pdf", {1, 1, 3}, "o.pdf"},
                  "newOrder must be a permutation of 1..=3",
                  "Plan validation error: newOrder must be a permutation of 1..=3"},
        PhaseCase{"split_inverted", Split{"src.pdf", {{3, 2, "o.pdf"}}}, "Invalid segment 3-2",
                  "Plan validation error: Invalid page range for split segment"},
        PhaseCase{"split_beyond", Split{"src.pdf", {{2, 5, "o.pdf"}}},
                  "Segment 2-5 is out of range for a 3-page PDF (use inclusive 1-based pages within 1..=3)",
                  "Plan validation error: endPage 5 exceeds document page count 3"},
        PhaseCase{"merge_none", Merge{{}, "o.pdf"}, "merge requires at least two source PDFs",
                  "Plan validation error: merge requires at least one source PDF"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ondrel::pdf
