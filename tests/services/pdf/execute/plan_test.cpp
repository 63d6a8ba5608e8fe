/*
 * Checks the steps that prepare a batch before any PDF is touched. Outputs that other operations
 * read are collected into a set, each gets a numbered file in the run folder, and the operations
 * are rewritten so that producer and consumer meet at that file. The remaining tests cover the
 * path check made at execution, which exempts the run folder, and the rows reported when a run
 * fails as a whole.
 */
#include "services/pdf/execute/plan.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

// Page and angle are arbitrary; these tests look only at the paths.
PdfEditOperation rotate(std::string in, std::string out) { return RotatePages{std::move(in), {1}, 90, std::move(out)}; }

TEST(IntermediateOutputs, OnlyOutputsOthersReadBeforeTheyExist) {
    testing::TempDir dir;
    const Path root = dir.path();
    // Only p1.pdf is written by one operation and read by another. p2.pdf and r.pdf have no
    // reader, and own.pdf is read just by the operation that writes it, so the set has one entry.
    const std::vector<PdfEditOperation> ops = {Split{"A.pdf", {{1, 1, "p1.pdf"}, {2, 2, "p2.pdf"}}},
                                               rotate("p1.pdf", "r.pdf"), rotate("own.pdf", "own.pdf")};
    auto set = intermediate_outputs(root, ops);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.contains(root / "p1.pdf"));
    // With the file on disk, the reader means that file and not the output to come, so the link
    // between the two operations disappears.
    testing::write_file(dir / "p1.pdf", "exists");
    EXPECT_TRUE(intermediate_outputs(root, ops).empty());
    EXPECT_TRUE(intermediate_outputs(root, {rotate("a", "b"), rotate("c", "d")}).empty());
}

TEST(AssignIntermediatePaths, NumberedInPathOrder) {
    // Inserted out of order on purpose: the numbers must follow path order, not insertion order.
    PathSet set;
    set.insert("/root/b.pdf");
    set.insert("/root/x/a.pdf");
    set.insert("/root/a.pdf");
    // This path has no file name to reuse, so it gets a made-up one. It takes number 0 because
    // ".." sorts before "a.pdf".
    set.insert("/root/..");
    const auto map = assign_intermediate_paths(set, "/tmp/run");
    EXPECT_EQ(*map.find("/root/a.pdf"), Path("/tmp/run/1_a.pdf"));
    EXPECT_EQ(*map.find("/root/b.pdf"), Path("/tmp/run/2_b.pdf"));
    // The number keeps files of equal name apart in the one flat folder: the two a.pdf become
    // 1_a.pdf and 3_a.pdf.
    EXPECT_EQ(*map.find("/root/x/a.pdf"), Path("/tmp/run/3_a.pdf"));
    EXPECT_EQ(*map.find("/root/.."), Path("/tmp/run/0_intermediate_0.pdf"));
    EXPECT_EQ(map.find("/root/c.pdf"), nullptr);
}

TEST(RedirectOperation, ProducersWriteAndConsumersReadTheTemporaryFile) {
    PathSet set;
    set.insert("/root/p1.pdf");
    const auto map = assign_intermediate_paths(set, "/tmp/run");
    // The blank before p1.pdf is dropped for the lookup, so the segment still matches. The other
    // segment is no intermediate and keeps its text.
    const PdfEditOperation split = Split{"A.pdf", {{1, 1, " p1.pdf"}, {2, 2, "p2.pdf"}}};
    EXPECT_EQ(redirect_operation_to_intermediates(split, "/root", map),
              PdfEditOperation(Split{"A.pdf", {{1, 1, "/tmp/run/0_p1.pdf"}, {2, 2, "p2.pdf"}}}));
    EXPECT_EQ(redirect_operation_to_intermediates(rotate("p1.pdf", "r.pdf"), "/root", map),
              rotate("/tmp/run/0_p1.pdf", "r.pdf"));
    // Without a match the text comes back exactly as given, blanks included.
    EXPECT_EQ(redirect_path_to_intermediate(" x.pdf ", "/root", IntermediatePathMap{}), " x.pdf ");
}

class ExecutionPathCheck : public ::testing::Test {
protected:
    testing::TempDir dir;
    Path root() const { return dir.path() / "root"; }
    // Beside the root, not in it, so a path here can pass only through the run folder's exemption.
    Path temp() const { return dir.path() / "run"; }
    void SetUp() override {
        std::filesystem::create_directories(root() / "granted");
        std::filesystem::create_directories(root() / ".git");
        std::filesystem::create_directories(temp());
    }
    Status check(const Path& p, PathRole role = PathRole::Output) {
        return check_execution_path(p, root(), {root() / "granted"}, temp(), role);
    }
};

TEST_F(ExecutionPathCheck, TheRunsFolderPassesWithoutOtherChecks) {
    EXPECT_TRUE(check(temp() / "0_a.pdf"));
    EXPECT_TRUE(check(root() / "granted" / "new.pdf"));
}

TEST_F(ExecutionPathCheck, RootRulesAndGrant) {
    auto outside = check(dir.path() / "elsewhere.pdf");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind(), AppErrorKind::PathOutsideGrant);
    // The whole root is granted here, so the refusal can come only from the rule on protected
    // folders, as the different error kind shows.
    auto protected_path = check_execution_path(root() / ".git" / "x.pdf", root(), {root()}, temp(), PathRole::Output);
    ASSERT_FALSE(protected_path);
    EXPECT_EQ(protected_path.error().kind(), AppErrorKind::PathValidation);
    auto ungranted = check(root() / "other.pdf");
    ASSERT_FALSE(ungranted);
    EXPECT_EQ(ungranted.error().kind(), AppErrorKind::PathOutsideGrant);
    // A drive prefix makes the text absolute, so it is not joined to the root and the error
    // repeats it unchanged.
    auto relative = check("D:a.pdf");
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error(), AppError::path_outside_grant("D:a.pdf"));
}

TEST_F(ExecutionPathCheck, AnExistingInputIsJudgedWithItsLinkResolved) {
    testing::write_file(root() / "secret.pdf", "not granted");
    // The link lies in the granted folder but its target does not. Judged by its own name it would
    // pass.
    std::filesystem::create_symlink(root() / "secret.pdf", root() / "granted" / "link.pdf");
    EXPECT_FALSE(check(root() / "granted" / "link.pdf", PathRole::Input));
}

TEST_F(ExecutionPathCheck, FilterDropsFailingTexts) {
    const auto kept = filter_execution_paths({(root() / "granted/a.pdf").string(), (dir.path() / "b.pdf").string()},
                                             root(), {root() / "granted"}, std::nullopt);
    EXPECT_EQ(kept, std::vector<std::string>{(root() / "granted/a.pdf").string()});
}

TEST(FailureRows, OnePerOperation) {
    // The error becomes one row per operation, numbered from 0, so the caller gets as many rows as
    // operations even though none ran.
    const auto rows = temp_folder_failure_rows(3, AppError::from_errno(EACCES));
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i], (PdfEditOperationResult{i, false, "IO error: Permission denied (os error 13)", {}, false}));
    }
    const auto cancelled = run_failure_rows(kCancelledMessage, 4);
    ASSERT_EQ(cancelled.size(), 4u);
    EXPECT_EQ(cancelled[3], (PdfEditOperationResult{3, false, "PDF processing was cancelled.", {}, false}));
}

}  // namespace
}  // namespace ondrel::pdf
