/*
 * Builds plans from small real trees in a temporary folder and compares the returned steps or
 * refusals with expected ones. Plain changes are source and destination pairs and go through
 * build_plan_from_changes, while typed operations with optional paths go through
 * build_organize_execution. Both receive the picked root, grants taken beforehand, a config and an
 * environment on a fake clock. Refusals listed in tables are compared as whole errors, so the
 * message wording and the spelling of the quoted path are fixed here too. Successful plans are
 * checked for step order, ids and the folders added for missing parents.
 */
#include "services/fs/plan/builder.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::plan {
namespace {

using testing::write_file;

// Member order matters, because C++ initialises members as declared: env takes clock and root
// takes dir, so both must come first. Destruction runs the other way, so granted is gone before
// dir is.
struct Fixture {
    testing::TempDir dir;
    testing::FakeClock clock;
    FsEnv env{clock};
    FsOperationConfig config;
    // Kept as text because the picked_root of a finished plan is compared with it character for
    // character.
    std::string root = (dir / "client").string();
    Roots granted;

    // The files are written before hold_roots, since the client folder comes into being with them.
    // x.pdf lies beside client, which gives the tests a source that exists but that no grant
    // covers.
    Fixture() {
        write_file(dir / "client/a.pdf", "A");
        write_file(dir / "client/b.pdf", "B");
        write_file(dir / "client/sub/c.pdf", "C");
        write_file(dir / "outside/x.pdf", "X");
        granted = hold_roots({dir / "client"});
    }
    // The tests rely on the spelling of rel surviving here. If client/sub/../a.pdf were resolved
    // at this point, the equivalent-path cases would compare identical texts and prove nothing.
    std::string p(const std::string& rel) const { return (dir / rel).string(); }
    // The tables call this repeatedly on one fixture, so they depend on a build leaving the tree
    // as it was.
    Result<FsPlan> generate(const std::vector<ProposedFileChange>& changes) {
        return build_plan_from_changes(changes, root, granted, config, env);
    }
};

// Each refusal rule of the plain builder gets a request that breaks it, together with the exact
// error expected.
TEST(PlanGeneration, Refusals) {
    Fixture f;
    const std::string chain =
        "Chain renames (e.g. A->B then B->C) are not supported; use one operation with the final destination path";
    // The first case shows that the later spelling is quoted: client/./a.pdf repeats client/a.pdf
    // and is the one named. Swapping a.pdf and b.pdf counts as a chain, because the first
    // destination is the second source. The last case has equal paths and no file, and gets the
    // missing-source error, so existence is checked before sameness.
    const std::vector<std::pair<std::vector<ProposedFileChange>, AppError>> cases = {
        {{{f.p("client/a.pdf"), f.p("client/x.pdf")}, {f.p("client/./a.pdf"), f.p("client/y.pdf")}},
         AppError::plan_validation("Multiple operations reference the same source file: " + f.p("client/./a.pdf"))},
        // The duplicate pass runs before any grant check.
        {{{f.p("outside/x.pdf"), f.p("client/x.pdf")},
          {f.p("client/sub/../a.pdf"), f.p("client/q.pdf")},
          {f.p("client/a.pdf"), f.p("client/y.pdf")}},
         AppError::plan_validation("Multiple operations reference the same source file: " + f.p("client/a.pdf"))},
        {{{f.p("client/a.pdf"), f.p("client/b2.pdf")}, {f.p("client/b2.pdf"), f.p("client/c2.pdf")}},
         AppError::plan_validation(chain)},
        {{{f.p("client/a.pdf"), f.p("client/b.pdf")}, {f.p("client/b.pdf"), f.p("client/a.pdf")}},
         AppError::plan_validation(chain)},
        {{{f.p("client/a.pdf"), f.p("client/a.pdf")}},
         AppError::plan_validation("Source and destination are the same: " + f.p("client/a.pdf"))},
        {{{f.p("client/missing.pdf"), f.p("client/missing.pdf")}},
         AppError::plan_validation("Source file does not exist: " + f.p("client/missing.pdf"))},
    };
    for (const auto& [changes, expected] : cases) {
        const auto r = f.generate(changes);
        // An ASSERT ends the test here, so error() is read only from a result that has one.
        ASSERT_FALSE(r.has_value()) << expected.message();
        EXPECT_EQ(r.error(), expected);
    }
    // Kept out of the table because only the kind of this error is compared, not its text. A
    // single change cannot be a duplicate or a chain, so the request gets as far as the grant
    // check.
    const auto outside = f.generate({{f.p("outside/x.pdf"), f.p("client/x.pdf")}});
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().kind(), AppErrorKind::PathOutsideGrant);
}

// Paths that are the same only after normalising, repeats of repeats, and which of several conflicts a
// refusal names: always the first in request order.
TEST(PlanGeneration, ConflictsFoundThroughEquivalentTexts) {
    Fixture f;
    // d.pdf has to exist so that the change from client/d.pdf to client/z.pdf has nothing wrong
    // with it except that an earlier change lands on its source.
    write_file(f.dir / "client/d.pdf", "D");
    const std::string chain =
        "Chain renames (e.g. A->B then B->C) are not supported; use one operation with the final destination path";
    const std::string dup = "Multiple operations reference the same source file: ";
    // In the second case the third change repeats b.pdf and the fourth spells a.pdf with a
    // trailing slash. The refusal names client//b.pdf, the first repeat met, although a.pdf was
    // listed before b.pdf. The first case also fixes that a backslash separates components just as
    // a slash does.
    const std::vector<std::pair<std::vector<ProposedFileChange>, AppError>> cases = {
        {{{f.p("client/a.pdf"), f.p("client/x.pdf")}, {f.p("client\\a.pdf"), f.p("client/y.pdf")}},
         AppError::plan_validation(dup + f.p("client\\a.pdf"))},
        {{{f.p("client/a.pdf"), f.p("client/x.pdf")},
          {f.p("client/b.pdf"), f.p("client/y.pdf")},
          {f.p("client//b.pdf"), f.p("client/z.pdf")},
          {f.p("client/a.pdf/"), f.p("client/w.pdf")}},
         AppError::plan_validation(dup + f.p("client//b.pdf"))},
        {{{f.p("client/a.pdf"), f.p("client/x.pdf")},
          {f.p("client/sub/../sub/./c.pdf"), f.p("client/y.pdf")},
          {f.p("client/sub/c.pdf"), f.p("client/z.pdf")}},
         AppError::plan_validation(dup + f.p("client/sub/c.pdf"))},
        // The destination of the first change is the source of the third, written differently.
        {{{f.p("client/a.pdf"), f.p("client/sub/../d.pdf")},
          {f.p("client/b.pdf"), f.p("client/y.pdf")},
          {f.p("client/d.pdf"), f.p("client/z.pdf")}},
         AppError::plan_validation(chain)},
        {{{f.p("client/b.pdf"), f.p("client/y.pdf")},
          {f.p("client/a.pdf"), f.p("client/./sub//c.pdf")},
          {f.p("client/sub/c.pdf"), f.p("client/z.pdf")}},
         AppError::plan_validation(chain)},
        // A chain is refused only after the earlier change's own checks passed.
        {{{f.p("client/a.pdf"), f.p("client/a.pdf")}, {f.p("client/b.pdf"), f.p("client/a.pdf")}},
         AppError::plan_validation("Source and destination are the same: " + f.p("client/a.pdf"))},
    };
    for (const auto& [changes, expected] : cases) {
        const auto r = f.generate(changes);
        ASSERT_FALSE(r.has_value()) << expected.message();
        EXPECT_EQ(r.error(), expected);
    }
}

// Checks how the missing parent folders of several destinations are merged into creation steps.
TEST(PlanGeneration, MissingFoldersAreKeptOnceByTheirComponents) {
    Fixture f;
    // The three parents are new/deeper, new\deeper and new/x/../deeper. The first two split into
    // the same components and share one step. The third also has the components x and .., so it
    // keeps a step of its own although it leads to the same place.
    const auto r = f.generate({{f.p("client/a.pdf"), f.p("client/new/deeper/a.pdf")},
                               {f.p("client/b.pdf"), f.p("client/new\\deeper\\b.pdf")},
                               {f.p("client/sub/c.pdf"), f.p("client/new/x/../deeper/c.pdf")}});
    ASSERT_TRUE(r.has_value()) << r.error().display();
    std::vector<std::string> folders;
    // Folders are collected in step order, so the comparison below fixes their order as well as
    // their number.
    for (const auto& s : r->steps) {
        if (s.operation == FsOperation::CreateDirectory) folders.push_back(s.to_path);
    }
    // Component-equal texts are one folder (the first text kept); ".." is compared as written.
    EXPECT_EQ(folders, (std::vector<std::string>{f.p("client/new/deeper"), f.p("client/new/x/../deeper")}));
    // Two folder creations plus three moves make five; a third creation for the backslash spelling
    // would give six.
    EXPECT_EQ(r->steps.size(), 5u);
}

// Only the order differs from a refused chain: b.pdf leaves for c.pdf first, so its name is free
// when a.pdf takes it. That b.pdf still exists while the plan is being built must not count
// against the second change.
TEST(PlanGeneration, ReverseChainOrderIsAccepted) {
    Fixture f;
    const auto r = f.generate({{f.p("client/b.pdf"), f.p("client/c.pdf")}, {f.p("client/a.pdf"), f.p("client/b.pdf")}});
    ASSERT_TRUE(r.has_value()) << r.error().display();
}

// A change that keeps its parent folder becomes a Rename and one that changes it becomes a Move.
// Missing parents are added as steps in front.
TEST(PlanGeneration, ClassifiesStepsAndAddsMissingFolders) {
    Fixture f;
    // One missing source refuses the whole request; no partial plan comes back for the three
    // changes before it.
    const auto r = f.generate({{f.p("client/a.pdf"), f.p("client/A.pdf")},
                               {f.p("client/b.pdf"), f.p("client/new/deeper/b.pdf")},
                               {f.p("client/sub/c.pdf"), f.p("client/new\\deeper\\c.pdf")},
                               {f.p("client/sub/c2.pdf"), f.p("client/sub/c3.pdf")}});
    // The last change names a missing source.
    ASSERT_FALSE(r.has_value());

    // The same first changes without the faulty one. Both moves need new/deeper, so three changes
    // give four steps.
    const auto ok = f.generate({{f.p("client/a.pdf"), f.p("client/A.pdf")},
                                {f.p("client/b.pdf"), f.p("client/new/deeper/b.pdf")},
                                {f.p("client/sub/c.pdf"), f.p("client/new/deeper/c.pdf")}});
    ASSERT_TRUE(ok.has_value()) << ok.error().display();
    const auto& steps = ok->steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].operation, FsOperation::CreateDirectory);
    // A single step names the deepest folder. client/new is missing too but gets no step of its
    // own.
    EXPECT_EQ(steps[0].to_path, f.p("client/new/deeper"));
    // The id is the folder path with each slash turned into an underscore, so /t/client/new
    // becomes create-dir-_t_client_new.
    std::string id = f.p("client/new/deeper");
    std::replace(id.begin(), id.end(), '/', '_');
    EXPECT_EQ(steps[0].id, "create-dir-" + id);
    // Step numbers count the changes, not the positions in the plan: the first change is step-0
    // although it stands second, behind the folder creation.
    EXPECT_EQ(steps[1].id, "step-0");
    EXPECT_EQ(steps[1].operation, FsOperation::Rename);
    // A rename is described by file names alone, since the folder stays the same, while a move
    // shows both full paths.
    EXPECT_EQ(steps[1].description, "Rename a.pdf -> A.pdf");
    EXPECT_EQ(steps[2].id, "step-1");
    EXPECT_EQ(steps[2].operation, FsOperation::Move);
    EXPECT_EQ(steps[2].description, "Move " + f.p("client/b.pdf") + " -> " + f.p("client/new/deeper/b.pdf"));
    EXPECT_EQ(ok->picked_root, f.root);
    // The id is checked by its length only, and the creation time by its ending, +00:00, the
    // written offset of UTC.
    EXPECT_EQ(ok->id.size(), 36u);
    EXPECT_TRUE(ok->created_at.ends_with("+00:00"));
    // Steps from plain changes belong to no organize operation, and the JSON then leaves the key
    // out instead of writing null.
    EXPECT_EQ(ok->to_json()["steps"][1].contains("organizeOperationId"), false);
}

// The picked root is checked even when there are no changes, and a valid grant on another folder
// does not make up for a root that is missing.
TEST(PlanGeneration, MissingPickedRoot) {
    Fixture f;
    const auto r = build_plan_from_changes({}, f.p("nowhere"), f.granted, f.config, f.env);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), AppError::plan_validation("Picked root does not exist"));
    // With a root that exists, an empty request is a success with no steps, not an error.
    const auto empty = f.generate({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->steps.empty());
}

// Both paths are optional because the kinds use different sides: a creation has only a
// destination, a deletion only a source, a move both. The values are returned by position, so they
// must follow the field order of OrganizeExecuteOperation.
OrganizeExecuteOperation op(std::string id, OrganizeOperationKind kind, std::optional<std::string> src,
                            std::optional<std::string> dst) {
    return {std::move(id), kind, std::move(src), std::move(dst)};
}

// Whatever the request order, the steps come out as folder creations, moves, file deletions and
// then folder deletions. A move can thus rely on its new folder being there.
TEST(OrganizeBuilder, OrdersStepKinds) {
    Fixture f;
    write_file(f.dir / "client/old/deep/x.txt", "x");
    write_file(f.dir / "client/junk.tmp", "j");
    using K = OrganizeOperationKind;
    // Six operations give five steps: c2 asks for client/sub, which already exists, and so adds
    // none. The parent folder old is listed before old/deep, the reverse of the order in which
    // they must be deleted.
    const auto r = build_organize_execution(f.root, "call-1",
                                            {op("d1", K::DeleteDirectory, f.p("client/old"), std::nullopt),
                                             op("d2", K::DeleteDirectory, f.p("client/old/deep"), std::nullopt),
                                             op("m1", K::Move, f.p("client/a.pdf"), f.p("client/2024/a.pdf")),
                                             op("f1", K::DeleteFile, f.p("client/junk.tmp"), std::nullopt),
                                             op("c1", K::CreateDirectory, std::nullopt, f.p("client/2024")),
                                             op("c2", K::CreateDirectory, std::nullopt, f.p("client/sub"))},
                                            f.config, f.granted, f.env);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    const auto& s = r->steps;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].operation, FsOperation::CreateDirectory);
    EXPECT_EQ(s[0].organize_operation_id, std::optional<std::string>("c1"));
    // The numbering counts moves only: m1 is the third operation requested and the second step,
    // yet its id is step-0.
    EXPECT_EQ(s[1].id, "step-0");
    EXPECT_EQ(s[1].organize_operation_id, "m1");
    EXPECT_EQ(s[2].operation, FsOperation::DeleteFile);
    // Only the length is fixed: 12 characters of prefix and 32 more, 44 in all.
    EXPECT_EQ(s[2].id.size(), std::string("delete-file-").size() + 32);
    EXPECT_EQ(s[3].to_path, f.p("client/old/deep"));  // deepest folder deletion first
    EXPECT_EQ(s[4].to_path, f.p("client/old"));
}

// When several operations clash, the refusal names the first clash in request order and quotes
// both paths as they were written.
TEST(OrganizeBuilder, ConflictsNameTheFirstInRequestOrder) {
    Fixture f;
    write_file(f.dir / "client/old/deep/x.txt", "x");
    write_file(f.dir / "client/keep/y.txt", "y");
    using K = OrganizeOperationKind;
    // In the first case client/sub passes, because it holds a source but no destination.
    // client/old then contains the second and third destinations, and the second is named.
    // client/x does not exist, so its .. is resolved by text and not through the file system. In
    // the fifth case x.txt is a file given to deleteDirectory, and the clash with the move is
    // still reported ahead of the wrong type.
    const std::vector<std::pair<std::vector<OrganizeExecuteOperation>, std::string>> cases = {
        // Two folders to delete, both holding destinations: the first folder, with the first destination in it.
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/keep/a.pdf")),
          op("2", K::Move, f.p("client/b.pdf"), f.p("client/x/../old/deep/b.pdf")),
          op("3", K::Move, f.p("client/sub/c.pdf"), f.p("client/old/c.pdf")),
          op("4", K::DeleteDirectory, f.p("client/sub"), {}), op("5", K::DeleteDirectory, f.p("client/old"), {}),
          op("6", K::DeleteDirectory, f.p("client/old/deep"), {})},
         "Cannot delete directory " + f.p("client/old") + " because it contains move/rename destination " +
             f.p("client/x/../old/deep/b.pdf")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/keep/a.pdf")),
          op("2", K::DeleteDirectory, f.p("client/keep/"), {})},
         "Cannot delete directory " + f.p("client/keep/") + " because it contains move/rename destination " +
             f.p("client/keep/a.pdf")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/sub/../b.pdf")),
          op("2", K::DeleteFile, f.p("client/sub/c.pdf"), {}), op("3", K::DeleteFile, f.p("client/./b.pdf"), {})},
         "Cannot delete file " + f.p("client/./b.pdf") + " because it is also a move/rename destination"},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/z.pdf")),
          op("2", K::Move, f.p("client/b.pdf"), f.p("client/w.pdf")), op("3", K::DeleteFile, f.p("client//b.pdf/"), {}),
          op("4", K::DeleteFile, f.p("client/a.pdf"), {})},
         "Cannot delete and move the same file: " + f.p("client//b.pdf/")},
        {{op("1", K::Move, f.p("client/old/deep/x.txt"), f.p("client/x.txt")),
          op("2", K::DeleteDirectory, f.p("client//old/./deep/x.txt"), {})},
         "Cannot delete and move the same directory: " + f.p("client//old/./deep/x.txt")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/./b.pdf")),
          op("2", K::Move, f.p("client/b.pdf"), f.p("client/w.pdf"))},
         "Chain renames (e.g. A->B then B->C) are not supported; use one operation with the final destination path"},
    };
    for (const auto& [ops, message] : cases) {
        const auto r = build_organize_execution(f.root, "t", ops, f.config, f.granted, f.env);
        ASSERT_FALSE(r.has_value()) << message;
        EXPECT_EQ(r.error(), AppError::plan_validation(message)) << r.error().display();
    }
}

TEST(OrganizeBuilder, OneFolderCreatedForEquivalentTextsWithTheFirstId) {
    Fixture f;
    using K = OrganizeOperationKind;
    // m1 needs the missing folder 2024, which c2 also asks for as client//2024. They share one
    // step that has the move's spelling and the id c2. c1 and c3 both mean 2025, so c1 provides
    // the text, trailing slash included, and the id. Four operations thus end as three steps.
    const auto r = build_organize_execution(f.root, "t",
                                            {op("m1", K::Move, f.p("client/a.pdf"), f.p("client/2024/a.pdf")),
                                             op("c1", K::CreateDirectory, std::nullopt, f.p("client/2025/")),
                                             op("c2", K::CreateDirectory, std::nullopt, f.p("client//2024")),
                                             op("c3", K::CreateDirectory, std::nullopt, f.p("client/2025"))},
                                            f.config, f.granted, f.env);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    const auto& s = r->steps;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].to_path, f.p("client/2024"));  // the move's missing parent, named by its first creation
    EXPECT_EQ(s[0].organize_operation_id, std::optional<std::string>("c2"));
    EXPECT_EQ(s[1].to_path, f.p("client/2025/"));
    EXPECT_EQ(s[1].organize_operation_id, std::optional<std::string>("c1"));
    EXPECT_EQ(s[2].organize_operation_id, std::optional<std::string>("m1"));
}

TEST(OrganizeBuilder, Refusals) {
    Fixture f;
    // client/old has to be a real folder here, so that its deletion is refused because of the move
    // into it and not because it is missing.
    write_file(f.dir / "client/old/x.txt", "x");
    using K = OrganizeOperationKind;
    // A path that is absent and a path of the wrong type get different messages, for files as for
    // folders. createDirectory is refused only where the existing path is not a folder; on an
    // existing folder it simply adds no step, as OrdersStepKinds shows.
    const std::vector<std::pair<std::vector<OrganizeExecuteOperation>, std::string>> cases = {
        {{op("1", K::CreateDirectory, std::nullopt, std::nullopt)}, "Missing destinationPath for createDirectory"},
        {{op("1", K::DeleteFile, std::nullopt, std::nullopt)}, "Missing sourcePath for deleteFile"},
        {{op("1", K::DeleteDirectory, std::nullopt, std::nullopt)}, "Missing sourcePath for deleteDirectory"},
        {{op("1", K::Rename, std::nullopt, f.p("client/z"))}, "Missing sourcePath for move/rename"},
        {{op("1", K::Move, f.p("client/a.pdf"), std::nullopt)}, "Missing destinationPath for move/rename"},
        {{op("1", K::CreateDirectory, std::nullopt, f.p("client/a.pdf"))},
         "createDirectory path exists but is not a directory: " + f.p("client/a.pdf")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/z.pdf")), op("2", K::DeleteFile, f.p("client/a.pdf"), {})},
         "Cannot delete and move the same file: " + f.p("client/a.pdf")},
        {{op("1", K::DeleteFile, f.p("client/gone.pdf"), {})}, "Source file does not exist: " + f.p("client/gone.pdf")},
        {{op("1", K::DeleteFile, f.p("client/sub"), {})}, "deleteFile path is not a file: " + f.p("client/sub")},
        {{op("1", K::DeleteDirectory, f.p("client/a.pdf"), {})},
         "deleteDirectory path is not a directory: " + f.p("client/a.pdf")},
        {{op("1", K::DeleteDirectory, f.p("client/gone"), {})},
         "Source directory does not exist: " + f.p("client/gone")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/old/a.pdf")),
          op("2", K::DeleteDirectory, f.p("client/old"), {})},
         "Cannot delete directory " + f.p("client/old") + " because it contains move/rename destination " +
             f.p("client/old/a.pdf")},
        {{op("1", K::Move, f.p("client/a.pdf"), f.p("client/b.pdf")), op("2", K::DeleteFile, f.p("client/b.pdf"), {})},
         "Cannot delete file " + f.p("client/b.pdf") + " because it is also a move/rename destination"},
    };
    for (const auto& [ops, message] : cases) {
        const auto r = build_organize_execution(f.root, "t", ops, f.config, f.granted, f.env);
        ASSERT_FALSE(r.has_value()) << message;
        EXPECT_EQ(r.error(), AppError::plan_validation(message));
    }
}

}  // namespace
}  // namespace ondrel::plan
