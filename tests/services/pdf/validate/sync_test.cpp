/*
 * Tests the validation of a whole batch of PDF edits against a folder on disk. Each call returns
 * one row per operation, in input order, and a copy of the operations in which outputs that clash
 * with existing files have new names. Operations may read what others in the batch write, so a row
 * depends on the files present and on the rest of the batch. A bad root or delimiter fails the
 * whole call, while a bad operation fails just its own row.
 */
#include "services/pdf/validate/sync.hpp"

#include <gtest/gtest.h>

#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

using Path = std::filesystem::path;

// The root is a subfolder of the temporary folder, which leaves room beside it for files that lie
// outside the root. GoogleTest builds a new fixture for each test, so no files carry over from one
// to the next.
class ValidateEdits : public ::testing::Test {
protected:
    testing::TempDir dir;
    Path root() const { return dir.path() / "root"; }
    void SetUp() override { std::filesystem::create_directories(root()); }

    // Without an explicit grant the root itself is granted, so a test passes one only when it is
    // about access. The delimiter is what stands before the number in a new name, as in
    // report-1.pdf.
    Result<ValidatePdfEditsResponse> validate(std::vector<PdfEditOperation> ops, std::string delimiter = "-",
                                              std::optional<std::vector<Path>> granted = std::nullopt) {
        ValidatePdfEditsRequest request{root().string(), std::move(ops), std::move(delimiter)};
        return validate_edits_blocking(request, root(), granted.value_or(std::vector<Path>{root()}));
    }
    // Messages quote the absolute path even where the operation gave a relative one, so expected
    // texts are built with this.
    std::string at(const std::string& rel) const { return (root() / rel).string(); }
    void pdf(const std::string& rel, int pages) const {
        testing::write_pdf(root() / rel, std::vector<int>(pages, 100));
    }
};

// The page count is empty when the source is still to be written by another operation, since there
// is no file to count yet.
PdfEditValidationResult ok_row(std::size_t i, std::optional<std::uint32_t> pages) {
    return {i, true, std::nullopt, pages};
}
// A failed row can still carry a page count: the source was read and counted, and the operation
// then broke a rule.
PdfEditValidationResult bad_row(std::size_t i, std::string m, std::optional<std::uint32_t> pages = {}) {
    return {i, false, std::move(m), pages};
}

TEST_F(ValidateEdits, EmptyBatch) {
    auto r = validate({});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->results.empty());
    EXPECT_TRUE(r->operations.empty());
}

// Neither call has any operations, so the failure cannot come from a row. The root and the
// delimiter are checked even for an empty batch.
TEST_F(ValidateEdits, WholeCallFailures) {
    ValidatePdfEditsRequest missing{(dir.path() / "nope").string(), {}, "-"};
    auto a = validate_edits_blocking(missing, dir.path() / "nope", {root()});
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), AppError::plan_validation("Picked root does not exist"));
    auto b = validate({}, "");
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), AppError::plan_validation("Delimiter must be a single character; got empty string"));
}

TEST_F(ValidateEdits, ConsumerBeforeProducerKeepsItsRow) {
    pdf("src.pdf", 3);
    // The first operation reads mid.pdf, which the second one writes. It passes although the file
    // is not on disk, and the rows keep the input order even though the work would have to run the
    // other way round.
    auto r = validate({RotatePages{"mid.pdf", {1}, 90, "out.pdf"}, DeletePages{"src.pdf", {2}, "mid.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results, (std::vector<PdfEditValidationResult>{ok_row(0, std::nullopt), ok_row(1, 3)}));
}

TEST_F(ValidateEdits, ExistingOutputGetsTheNextFreeNameAndItsReadersFollow) {
    pdf("src.pdf", 2);
    testing::write_file(root() / "sub/report.pdf", "taken");
    // The backslash counts as a folder separator: the path is found to clash with sub/report.pdf,
    // and the new name is written with a slash.
    auto r = validate({RotatePages{"src.pdf", {1}, 90, "sub\\report.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results, (std::vector<PdfEditValidationResult>{ok_row(0, 2)}));
    EXPECT_EQ(std::get<RotatePages>(r->operations[0]).output_path, "sub/report-1.pdf");

    // An absolute output stays absolute after renaming, just as the relative one above stayed
    // relative.
    auto abs = validate({RotatePages{"src.pdf", {1}, 90, at("sub/report.pdf")}});
    ASSERT_TRUE(abs);
    EXPECT_EQ(std::get<RotatePages>(abs->operations[0]).output_path, at("sub/report-1.pdf"));

    // Untouched outputs keep their text exactly.
    auto same = validate({RotatePages{"src.pdf", {1}, 90, " new.pdf "}});
    ASSERT_TRUE(same);
    EXPECT_EQ(std::get<RotatePages>(same->operations[0]).output_path, " new.pdf ");
}

TEST_F(ValidateEdits, DuplicateOutputsInOneBatch) {
    pdf("a.pdf", 1);
    pdf("b.pdf", 1);
    // Nothing on disk is called out.pdf, so the first operation keeps the name and the second is
    // refused as a duplicate.
    auto r = validate({RotatePages{"a.pdf", {1}, 90, "out.pdf"}, RotatePages{"b.pdf", {1}, 90, "out.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], ok_row(0, 1));
    EXPECT_EQ(r->results[1],
              bad_row(1, "Duplicate output path with another operation in this batch: " + at("out.pdf")));

    testing::write_file(root() / "taken.pdf", "x");
    // With the name already taken on disk the same clash is no failure: both outputs are renamed,
    // and the second gets -2 because -1 now belongs to the first.
    auto both = validate({RotatePages{"a.pdf", {1}, 90, "taken.pdf"}, RotatePages{"b.pdf", {1}, 90, "taken.pdf"}});
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->results[0].ok);
    EXPECT_TRUE(both->results[1].ok);
    EXPECT_EQ(std::get<RotatePages>(both->operations[0]).output_path, "taken-1.pdf");
    EXPECT_EQ(std::get<RotatePages>(both->operations[1]).output_path, "taken-2.pdf");
}

TEST_F(ValidateEdits, AnOperationReadingAFailedOutput) {
    // The first operation fails, so its output will not exist. The second then gets the ordinary
    // message for a missing source, with no mention of the operation it depended on.
    auto r = validate({RotatePages{"missing.pdf", {1}, 90, "mid.pdf"}, RotatePages{"mid.pdf", {1}, 90, "out.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], bad_row(0, "Path validation error: Source file does not exist: " + at("missing.pdf")));
    EXPECT_EQ(r->results[1], bad_row(1, "Path validation error: Source file does not exist: " + at("mid.pdf")));
}

TEST_F(ValidateEdits, CycleFailsBothWithMissingSources) {
    // Each operation waits for the other's output and neither file is on disk, so no order could
    // work.
    auto r = validate({RotatePages{"b.pdf", {1}, 90, "a.pdf"}, RotatePages{"a.pdf", {1}, 90, "b.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], bad_row(0, "Path validation error: Source file does not exist: " + at("b.pdf")));
    EXPECT_EQ(r->results[1], bad_row(1, "Path validation error: Source file does not exist: " + at("a.pdf")));
}

TEST_F(ValidateEdits, MergeCountsEverySource) {
    pdf("a.pdf", 3);
    pdf("b.pdf", 4);
    // The counts of all sources are added, 3 + 4 = 7. The second merge is refused for having one
    // source but still reports that source's 3 pages.
    auto r = validate({Merge{{"a.pdf", "b.pdf"}, "m.pdf"}, Merge{{"a.pdf"}, "one.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], ok_row(0, 7));
    EXPECT_EQ(r->results[1], bad_row(1, "merge requires at least two source PDFs", 3));
}

TEST_F(ValidateEdits, KindChecksBoundedAndUnbounded) {
    pdf("five.pdf", 5);
    // The third operation reads the planned output of the second, so its page count is unknown,
    // yet the rule on degrees still applies. The second deletes nothing and reports the 5 pages of
    // its source. The split ends at page 6 of 5 and fails against the known count.
    auto r = validate({RotatePages{"five.pdf", {1}, 45, "x.pdf"}, DeletePages{"five.pdf", {}, "planned.pdf"},
                       RotatePages{"planned.pdf", {1}, 45, "y.pdf"}, Split{"five.pdf", {{2, 6, "s.pdf"}}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], bad_row(0, "rotationDegrees must be 90, 180, or 270", 5));
    EXPECT_EQ(r->results[1], ok_row(1, 5));
    EXPECT_EQ(r->results[2], bad_row(2, "rotationDegrees must be 90, 180, or 270"));
    EXPECT_EQ(r->results[3],
              bad_row(3, "Segment 2-6 is out of range for a 5-page PDF (use inclusive 1-based pages within 1..=5)", 5));
}

TEST_F(ValidateEdits, PathAndReaderFailures) {
    testing::write_file(root() / "notes.pdf", "not a pdf");
    testing::write_pdf(dir.path() / "outside.pdf", {100});
    pdf("sub/a.pdf", 1);
    // Just root/sub is granted here. Relative paths still start at the root, so notes.pdf and
    // o3.pdf fall outside the grant although they are inside the root. Sources and outputs are
    // both held to it: the third to fifth operations have a granted source and fail on their
    // output.
    auto r = validate({RotatePages{"notes.pdf", {1}, 90, "o1.pdf"},
                       RotatePages{(dir.path() / "outside.pdf").string(), {1}, 90, "o2.pdf"},
                       RotatePages{"sub/a.pdf", {1}, 90, "../escape.pdf"}, RotatePages{"sub/a.pdf", {1}, 90, "o3.pdf"},
                       RotatePages{"sub/a.pdf", {1}, 90, ".hidden/o4.pdf"}},
                      "-", std::vector<Path>{root() / "sub"});
    ASSERT_TRUE(r);
    // rfind with position 0 tests for a prefix. A missing message becomes an empty text, which
    // makes the check fail instead of throwing.
    EXPECT_EQ(r->results[0].message.value_or("").rfind("Path outside granted access: ", 0), 0u);  // not in the grant
    EXPECT_EQ(r->results[1], bad_row(1, "Path outside granted access: " + (dir.path() / "outside.pdf").string()));
    EXPECT_EQ(r->results[2].message.value_or("").rfind("Path outside granted access: ", 0), 0u);
    EXPECT_EQ(r->results[3].message.value_or("").rfind("Path outside granted access: ", 0), 0u);
    EXPECT_FALSE(r->results[4].ok);

    // With the whole root granted the same file gets past the access check and fails when read as
    // a PDF, so there is no page count.
    auto unreadable = validate({RotatePages{"notes.pdf", {1}, 90, "o1.pdf"}});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->results[0].message.value_or("").rfind("File system error: ", 0), 0u);
    EXPECT_EQ(unreadable->results[0].page_count, std::nullopt);
}

TEST_F(ValidateEdits, InPlaceEditKeepsItsSource) {
    pdf("a.pdf", 2);
    // The source exists, so an output of the same name counts as taken and becomes a-1.pdf. The
    // source path must not follow that rename, or the operation would read its own output.
    auto r = validate({RotatePages{"a.pdf", {1}, 90, "a.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results[0], ok_row(0, 2));
    EXPECT_EQ(r->operations[0], PdfEditOperation(RotatePages{"a.pdf", {1}, 90, "a-1.pdf"}));
}

TEST_F(ValidateEdits, RenamedSegmentReachesReadersThroughTheSplitsOtherOutput) {
    pdf("s.pdf", 4);
    testing::write_file(root() / "p1.pdf", "taken");
    // p1.pdf is both a file on disk and an output of the split. The merge also reads p2.pdf, which
    // only the split can supply, so it has to run after the split and its p1.pdf means the split's
    // output, renamed to p1-1.pdf.
    auto r = validate({Split{"s.pdf", {{1, 2, "p1.pdf"}, {3, 4, "p2.pdf"}}}, Merge{{"p2.pdf", "p1.pdf"}, "m.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results, (std::vector<PdfEditValidationResult>{ok_row(0, 4), ok_row(1, std::nullopt)}));
    EXPECT_EQ(r->operations[0], PdfEditOperation(Split{"s.pdf", {{1, 2, "p1-1.pdf"}, {3, 4, "p2.pdf"}}}));
    EXPECT_EQ(r->operations[1], PdfEditOperation(Merge{{"p2.pdf", "p1-1.pdf"}, "m.pdf"}));
}

TEST_F(ValidateEdits, AReaderOfAnExistingSameNamedFileKeepsReadingIt) {
    pdf("src.pdf", 1);
    pdf("report.pdf", 2);
    // Here nothing else ties the second operation to the first, so report.pdf means the file on
    // disk. That file has 2 pages and src.pdf has 1, so the count of 2 shows which one was read.
    auto r = validate({RotatePages{"src.pdf", {1}, 90, "report.pdf"}, RotatePages{"report.pdf", {2}, 90, "r2.pdf"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->results, (std::vector<PdfEditValidationResult>{ok_row(0, 1), ok_row(1, 2)}));
    EXPECT_EQ(std::get<RotatePages>(r->operations[0]).output_path, "report-1.pdf");
    EXPECT_EQ(std::get<RotatePages>(r->operations[1]).source_path, "report.pdf");
}

}  // namespace
}  // namespace ondrel::pdf
