/*
 * Runs whole batches of PDF edits on real files in a temporary folder and checks three things
 * together: the result rows, the files that appear, and what is left in the runs' folder. An
 * output that another operation reads becomes an intermediate: it passes through the run folder,
 * never shows up in the root, and its consumer has to run after its producer. Rows keep the
 * request's order whatever order the work is done in. The last test does without the fixture
 * because it has to replace the root between the grant and the run.
 */
#include "services/pdf/execute/batch.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/fs/grant_registry.hpp"
#include "services/fs/plan/tree_snapshot.hpp"
#include "services/pdf/execute/plan.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

using Widths = std::vector<int>;

class ExecuteBatch : public ::testing::Test {
protected:
    testing::TempDir dir;
    Path root() const { return dir.path() / "root"; }
    Path temp() const { return dir.path() / "tmp"; }
    // The runs' folder is not made in SetUp, so a test can tell whether the batch made it.
    Path runs() const { return temp() / kRunFoldersName; }
    void SetUp() override {
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(temp());
    }
    // Grants the root and nothing else. The U'-' is the separator put before the number when an
    // output name is taken, as in report-2.pdf.
    BatchOutcome run(const std::vector<PdfEditOperation>& ops) {
        return execute_pdf_edits_blocking(root(), ops, hold_roots({root()}), U'-', temp());
    }
    std::string at(const std::string& rel) const { return (root() / rel).string(); }
    // A missing folder counts as empty here, so tests that care whether the folder was made check
    // that separately.
    bool runs_empty() const { return !std::filesystem::exists(runs()) || std::filesystem::is_empty(runs()); }
};

// Rows are compared whole, so a wrong index, a stray message or a wrongly set intermediate flag
// fails a test just as a wrong path does.
PdfEditOperationResult ok_row(std::size_t i, std::vector<std::string> outs) {
    return {i, true, std::nullopt, std::move(outs), false};
}
// A successful row without output paths: its file lived in the run folder and is gone once the
// batch returns.
PdfEditOperationResult intermediate_row(std::size_t i) { return {i, true, std::nullopt, {}, true}; }
PdfEditOperationResult skipped_row(std::size_t i) { return {i, false, std::string(kSkippedMessage), {}, false}; }

TEST_F(ExecuteBatch, EmptyBatch) {
    const auto r = run({});
    EXPECT_TRUE(r.rows.empty());
    EXPECT_TRUE(r.intermediates.empty());
    EXPECT_FALSE(std::filesystem::exists(runs()));
}

TEST_F(ExecuteBatch, WithoutChainsNoRunFolder) {
    testing::write_pdf(root() / "a.pdf", {1, 2});
    // Both operations read a.pdf and neither reads the other's output, so there is no intermediate
    // and no reason to make a run folder. Deleting page 1 of widths {1, 2} leaves {2}.
    const auto r = run({RotatePages{"a.pdf", {1}, 90, "r.pdf"}, DeletePages{"a.pdf", {1}, "d.pdf"}});
    EXPECT_EQ(r.rows, (std::vector<PdfEditOperationResult>{ok_row(0, {at("r.pdf")}), ok_row(1, {at("d.pdf")})}));
    EXPECT_FALSE(std::filesystem::exists(runs()));
    EXPECT_EQ(testing::page_widths(root() / "d.pdf"), Widths{2});
}

TEST_F(ExecuteBatch, RotateFeedingAMergeThroughTheRunFolder) {
    testing::write_pdf(root() / "a.pdf", {1, 2});
    testing::write_pdf(root() / "b.pdf", {3});
    // The merge is requested first but needs the output of the second operation, so request order
    // would fail here. The rows still come back as merge 0, rotation 1.
    const auto r = run({Merge{{"rot.pdf", "b.pdf"}, "m.pdf"}, RotatePages{"a.pdf", {2}, 90, "rot.pdf"}});
    EXPECT_EQ(r.rows, (std::vector<PdfEditOperationResult>{ok_row(0, {at("m.pdf")}), intermediate_row(1)}));
    EXPECT_TRUE(r.intermediates.contains(root() / "rot.pdf"));
    EXPECT_FALSE(std::filesystem::exists(root() / "rot.pdf"));
    // The widths act as page labels: 1 and 2 come from a.pdf, 3 from b.pdf. Only page 2 was
    // turned, hence the rotations 0, 90, 0.
    EXPECT_EQ(testing::page_widths(root() / "m.pdf"), (Widths{1, 2, 3}));
    EXPECT_EQ(testing::page_rotations(root() / "m.pdf"), (Widths{0, 90, 0}));
    EXPECT_TRUE(runs_empty());
    // runs_empty() would also pass for a missing folder. The stat shows that the runs' folder
    // itself stays, private to its owner, while the run's own folder in it is gone.
    struct stat st {};
    ASSERT_EQ(::stat(runs().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ExecuteBatch, AFailureSkipsOnlyItsChain) {
    testing::write_pdf(root() / "d.pdf", {4});
    // A reads a missing file; B reads A's output, C reads B's; D is independent.
    const auto r = run({RotatePages{"missing.pdf", {1}, 90, "a.pdf"}, RotatePages{"a.pdf", {1}, 90, "b.pdf"},
                        RotatePages{"b.pdf", {1}, 90, "c.pdf"}, RotatePages{"d.pdf", {1}, 90, "d2.pdf"}});
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_FALSE(r.rows[0].ok);
    // rfind with start position 0 can match only at the front, so this is a prefix test; the rest
    // of the text is left open.
    EXPECT_EQ(r.rows[0].message.value_or("").rfind("File system error: ", 0), 0u) << *r.rows[0].message;
    EXPECT_EQ(r.rows[1], skipped_row(1));
    // C does not read the failed output itself, only that of the skipped B, so skipping has to
    // travel down the whole chain.
    EXPECT_EQ(r.rows[2], skipped_row(2));
    EXPECT_EQ(r.rows[3], ok_row(3, {at("d2.pdf")}));
    EXPECT_TRUE(runs_empty());
}

TEST_F(ExecuteBatch, AnOutputThatAppearedMeanwhileGetsASuffix) {
    testing::write_pdf(root() / "a.pdf", {1});
    testing::write_file(root() / "report.pdf", "appeared after validation");
    testing::write_file(root() / "report-1.pdf", "this one too");
    // Both report.pdf and report-1.pdf are taken, so the first free number is 2. The row has to
    // give the name really written, not the one asked for.
    const auto r = run({RotatePages{"a.pdf", {1}, 90, "report.pdf"}});
    EXPECT_EQ(r.rows, (std::vector<PdfEditOperationResult>{ok_row(0, {at("report-2.pdf")})}));
    EXPECT_EQ(testing::read_file(root() / "report.pdf"), "appeared after validation");
    EXPECT_EQ(testing::page_rotations(root() / "report-2.pdf"), Widths{90});
}

TEST_F(ExecuteBatch, SplitSegmentsWithOneName) {
    testing::write_pdf(root() / "s.pdf", {1, 2, 3});
    // The clash is within one operation: the first segment takes out.pdf, so the second, pages 2
    // to 3, moves on to out-1.pdf instead of overwriting it.
    const auto r = run({Split{"s.pdf", {{1, 1, "out.pdf"}, {2, 3, "out.pdf"}}}});
    EXPECT_EQ(r.rows, (std::vector<PdfEditOperationResult>{ok_row(0, {at("out.pdf"), at("out-1.pdf")})}));
    EXPECT_EQ(testing::page_widths(root() / "out-1.pdf"), (Widths{2, 3}));
}

TEST_F(ExecuteBatch, AFailingSegmentTakesTheEarlierOnesAlong) {
    testing::write_pdf(root() / "s.pdf", {1, 2, 3});
    // The first two segments are valid by themselves; the third ends at page 9 of 3. An operation
    // delivers all its outputs or none, so p1.pdf and p2.pdf must not remain.
    const auto r = run({Split{"s.pdf", {{1, 1, "p1.pdf"}, {2, 2, "p2.pdf"}, {3, 9, "p3.pdf"}}}});
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].message, "Plan validation error: endPage 9 exceeds document page count 3");
    EXPECT_FALSE(std::filesystem::exists(root() / "p1.pdf"));
    EXPECT_FALSE(std::filesystem::exists(root() / "p2.pdf"));
}

TEST_F(ExecuteBatch, PartlyIntermediateSplitReportsOnlyLastingFiles) {
    testing::write_pdf(root() / "s.pdf", {1, 2});
    // Only p1.pdf is read by the rotation, so it alone goes through the run folder. The split
    // still has one lasting output, which is why its row is an ordinary one that lists p2.pdf and
    // not an intermediate row.
    const auto r = run({Split{"s.pdf", {{1, 1, "p1.pdf"}, {2, 2, "p2.pdf"}}}, RotatePages{"p1.pdf", {1}, 90, "r.pdf"}});
    EXPECT_EQ(r.rows, (std::vector<PdfEditOperationResult>{ok_row(0, {at("p2.pdf")}), ok_row(1, {at("r.pdf")})}));
    EXPECT_FALSE(std::filesystem::exists(root() / "p1.pdf"));
    EXPECT_EQ(testing::page_widths(root() / "r.pdf"), Widths{1});
}

TEST_F(ExecuteBatch, EmptySplitSucceedsWithoutWriting) {
    testing::write_pdf(root() / "s.pdf", {1});
    EXPECT_EQ(run({Split{"s.pdf", {}}}).rows, (std::vector<PdfEditOperationResult>{ok_row(0, {})}));
}

TEST_F(ExecuteBatch, ACycleRunsInRequestOrder) {
    // Each operation reads what the other writes, so no order satisfies both. Request order makes
    // operation 0 fail on the missing b.pdf, and operation 1 is skipped as its dependent.
    const auto r = run({RotatePages{"b.pdf", {1}, 90, "a.pdf"}, RotatePages{"a.pdf", {1}, 90, "b.pdf"}});
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_FALSE(r.rows[0].ok);
    EXPECT_EQ(r.rows[0].message.value_or("").rfind("File system error: ", 0), 0u) << *r.rows[0].message;
    EXPECT_EQ(r.rows[1], skipped_row(1));
}

TEST_F(ExecuteBatch, ARunFolderThatCannotBeMadeFailsEveryRow) {
    // A plain file in that place keeps the directory from being made. The third operation belongs
    // to no chain, yet it fails with the same message as the others, because the failure comes
    // before any operation runs.
    testing::write_file(runs(), "a file where the folder should be");
    const auto r = run({RotatePages{"a.pdf", {1}, 90, "m.pdf"}, RotatePages{"m.pdf", {1}, 90, "o.pdf"},
                        RotatePages{"x.pdf", {1}, 90, "y.pdf"}});
    ASSERT_EQ(r.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.rows[i].index, i);
        EXPECT_FALSE(r.rows[i].ok);
        EXPECT_EQ(r.rows[i].message.value_or("").rfind("IO error: ", 0), 0u);
        EXPECT_EQ(r.rows[i].message, r.rows[0].message);
    }
}

TEST_F(ExecuteBatch, SourcesAreNeverWritten) {
    testing::write_pdf(root() / "a.pdf", {1, 2, 3});
    const auto before = testing::read_file(root() / "a.pdf");
    // The first output names its own source. As a.pdf exists, the result goes to a-1.pdf and the
    // source keeps its bytes.
    const auto r = run({ReorderPages{"a.pdf", {3, 2, 1}, "a.pdf"}, AutoRotatePages{"a.pdf", {{1, 90}}, "b.pdf"}});
    ASSERT_TRUE(r.rows[0].ok) << r.rows[0].message.value_or("");
    EXPECT_EQ(r.rows[0].output_paths, std::vector<std::string>{at("a-1.pdf")});
    EXPECT_EQ(testing::read_file(root() / "a.pdf"), before);
    EXPECT_EQ(testing::page_widths(root() / "a-1.pdf"), (Widths{3, 2, 1}));
}

// The granted folder replaced by a link (mv client client.real; ln -s outside client) in the moment
// between the grant's check of its roots and the batch's opening of them: no page of the outside file is
// read and nothing is written there.
TEST(ReplacedRoot, ABatchWhoseRootIsReplacedAfterTheGrantsCheckReadsAndWritesNothingThere) {
    testing::TempDir dir;
    // Resolved up front, so that the only link on the path is the one the test makes below.
    const auto base = std::filesystem::canonical(dir.path());
    const auto client = base / "client";
    testing::write_pdf(client / "a.pdf", {1, 2});
    testing::write_pdf(base / "outside/a.pdf", {3, 4});
    std::filesystem::create_directories(base / "tmp");
    FileBankGrantRegistry grants;
    const auto granted = grants.grant_paths("c1", {client});
    ASSERT_TRUE(granted);
    // Taken before the swap: the batch gets the roots as they were when the grant checked them.
    const auto roots = grants.roots_for_token(granted->token);
    ASSERT_TRUE(roots);
    ASSERT_EQ(roots->size(), 1u);
    const auto outside_before = testing::snapshot(base / "outside");

    std::filesystem::rename(client, base / "client.real");
    // The target is relative to the link's own folder, so it leads to base/outside. That folder
    // has a valid a.pdf with a page 1, so a batch that followed the link would succeed and the
    // test would notice.
    std::filesystem::create_directory_symlink("outside", client);
    const auto r =
        execute_pdf_edits_blocking(client, {RotatePages{"a.pdf", {1}, 90, "r.pdf"}}, *roots, U'-', base / "tmp");

    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_FALSE(r.rows[0].ok);
    EXPECT_EQ(r.rows[0].message, AppError::path_outside_grant((client / "a.pdf").string()).display());
    // Comparing the whole tree also catches a new file such as r.pdf, not just a changed a.pdf.
    EXPECT_EQ(testing::snapshot(base / "outside"), outside_before);
    EXPECT_EQ(testing::page_widths(base / "client.real/a.pdf"), (Widths{1, 2}));
}

}  // namespace
}  // namespace ondrel::pdf
