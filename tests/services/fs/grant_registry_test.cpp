/*
 * Exercises the registry that turns the paths a conversation picks into a token and answers later
 * lookups by that token. The fixture builds a real folder tree, because a grant depends on what a
 * path names on disk and not just on its text. Tokens belong to a conversation: they survive
 * repeated picks and end with a revocation. Separate tests run grants, lookups and revocations
 * from several threads, and cover the free functions that check a path against given roots without
 * a registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "services/fs/grant_registry.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

class GrantRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(docs / "Inner" / "Deep");
        std::filesystem::create_directories(t / "docs");
        testing::write_file(docs / "a.pdf", "x");
    }
    // Declaration order matters: members are initialised from top to bottom, so tmp has to exist
    // before t asks for its path, and t before docs is built from it.
    testing::TempDir tmp;
    std::filesystem::path t = tmp.path();
    std::filesystem::path docs = t / "Docs";
    FileBankGrantRegistry reg;
};

// Of the six picks three are accepted: docs, docs with a trailing slash and t / "docs". The absent
// path, the file system root and the relative path are left out without failing the call. The
// accepted list keeps duplicates and the spelling given, while the stored roots hold docs once, in
// the order picked.
TEST_F(GrantRegistry, EqualPicksAreHeldOnceButAcceptedAgain) {
    auto a = reg.grant_paths("c", {docs, docs.string() + "/", t / "docs", t / "missing", "/", "relative"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->token.size(), 36u);
    ASSERT_EQ(a->accepted.size(), 3u);
    EXPECT_EQ(a->accepted[1].string(), docs.string() + "/");
    auto roots = reg.roots_for_token(a->token);
    ASSERT_TRUE(roots);
    EXPECT_EQ(root_paths(*roots), (std::vector<std::filesystem::path>{docs, t / "docs"}));

    auto b = reg.grant_paths("c", {docs});
    EXPECT_EQ(b->token, a->token);
    EXPECT_EQ(b->accepted, std::vector<std::filesystem::path>{docs});
    EXPECT_EQ(reg.roots_for_token(a->token)->size(), 2u);

    // Having no usable pick is not an error: the call still issues a token, which is known but has
    // no roots. Looking up a token that was never issued fails instead.
    auto empty = reg.grant_paths("c2", {t / "missing"});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->accepted.empty());
    EXPECT_NE(empty->token, a->token);
    EXPECT_TRUE(reg.roots_for_token(empty->token)->empty());
}

TEST_F(GrantRegistry, ResolveAnswersTheFirstContainingEntrysParent) {
    // Both entries contain the path, so the order of the picks decides: docs comes first and its
    // parent t is the answer. Had Inner matched first, picked_root would be docs. new.pdf does not
    // exist, and the lookup still succeeds.
    auto g = reg.grant_paths("c", {docs, docs / "Inner"});
    auto r = reg.resolve_in_grant(g->token, docs / "Inner" / "Deep" / "new.pdf");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->picked_root, t);
    EXPECT_EQ(root_paths(r->granted_roots), (std::vector<std::filesystem::path>{docs, docs / "Inner"}));

    // For a granted file picked_root is its folder, but that does not widen the grant: b.pdf lies
    // in the same folder and is refused.
    auto file_grant = reg.grant_paths("f", {docs / "a.pdf"});
    EXPECT_EQ(reg.resolve_in_grant(file_grant->token, docs / "a.pdf")->picked_root, docs);
    EXPECT_EQ(reg.resolve_in_grant(file_grant->token, docs / "b.pdf").error(),
              AppError::path_outside_grant((docs / "b.pdf").string()));

    EXPECT_EQ(reg.resolve_in_grant("never-issued", docs / "a.pdf").error(),
              AppError::path_outside_grant((docs / "a.pdf").string()));
    EXPECT_EQ(reg.roots_for_token("never-issued").error(), AppError::path_outside_grant("grant token not recognized"));
    EXPECT_EQ(reg.roots_for_token("").error(), AppError::path_outside_grant("grant token not recognized"));
}

TEST_F(GrantRegistry, RevocationsDropTokens) {
    auto a = reg.grant_paths("a", {docs});
    auto b = reg.grant_paths("b", {docs});
    auto empty_id = reg.grant_paths("", {docs});
    EXPECT_NE(a->token, b->token);
    reg.revoke_conversation("a");
    reg.revoke_conversation("nobody");
    EXPECT_FALSE(reg.roots_for_token(a->token));
    EXPECT_TRUE(reg.roots_for_token(b->token));
    auto again = reg.grant_paths("a", {docs});
    EXPECT_NE(again->token, a->token);

    // Conversations missing from the list lose their tokens. An empty list is no exception: the
    // second call below drops b as well.
    reg.retain_known_conversations({"b", ""});
    EXPECT_FALSE(reg.roots_for_token(again->token));
    EXPECT_TRUE(reg.roots_for_token(b->token));
    EXPECT_TRUE(reg.roots_for_token(empty_id->token));
    reg.retain_known_conversations({});
    EXPECT_FALSE(reg.roots_for_token(b->token));
    EXPECT_FALSE(reg.poisoned());
}

// The granted folder (or the folder of a granted file) replaced after the grant: its path no longer names
// what was granted, so nothing below it is in the grant until it is back or picked again.
TEST_F(GrantRegistry, ARootWhosePathNamesAnotherFolderLeavesTheGrant) {
    struct Case {
        const char* name;
        std::function<void()> replace;
        bool still_granted;
    };
    const auto docs_real = t / "Docs.real";
    const auto outside = t / "outside";
    // The lambdas capture by reference and run later, after the loop has rebuilt docs. The
    // original folder is renamed rather than deleted, so it still exists next to its replacement
    // and the two cannot share an inode number. The relative link target is read from the folder
    // holding the link, so it names t / "outside".
    const std::vector<Case> cases = {
        {"LinkToASiblingFolder",
         [&] {
             std::filesystem::rename(docs, docs_real);
             std::filesystem::create_directory_symlink("outside", docs);
         },
         false},
        {"LinkToAnAbsolutePath",
         [&] {
             std::filesystem::rename(docs, docs_real);
             std::filesystem::create_directory_symlink(outside, docs);
         },
         false},
        {"NewFolderOfTheSameName",
         [&] {
             std::filesystem::rename(docs, docs_real);
             std::filesystem::create_directories(docs);
             testing::write_file(docs / "a.pdf", "new");
         },
         false},
        {"MovedAwayAndBack",
         [&] {
             std::filesystem::rename(docs, docs_real);
             std::filesystem::rename(docs_real, docs);
         },
         true},
        // An editor's save replaces the file by a new one: the folder it is reached through is the same.
        {"GrantedFileSavedAsANewFile",
         [&] {
             testing::write_file(docs / "a.pdf.tmp", "saved");
             std::filesystem::rename(docs / "a.pdf.tmp", docs / "a.pdf");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. remove_all does not follow a symbolic link, so when
        // docs is one, the link goes and the folder behind it stays. A leftover docs_real with
        // content would make the next rename fail.
        std::filesystem::remove_all(docs);
        std::filesystem::remove_all(docs_real);
        std::filesystem::create_directories(docs / "Inner");
        testing::write_file(docs / "a.pdf", "granted");
        testing::write_file(outside / "a.pdf", "not granted");
        FileBankGrantRegistry fresh;
        const auto folder = fresh.grant_paths("folder", {docs});
        const auto file = fresh.grant_paths("file", {docs / "a.pdf"});
        ASSERT_TRUE(folder && file);
        c.replace();

        const auto path = docs / "a.pdf";
        for (const auto& token : {folder->token, file->token}) {
            // The token outlives its root: asking for the roots succeeds with an empty list, while
            // resolving a path fails.
            const auto roots = fresh.roots_for_token(token);
            ASSERT_TRUE(roots);
            const auto resolved = fresh.resolve_in_grant(token, path);
            if (c.still_granted) {
                EXPECT_EQ(roots->size(), 1u);
                EXPECT_TRUE(resolved) << resolved.error().message();
            } else {
                EXPECT_TRUE(roots->empty());
                ASSERT_FALSE(resolved);
                EXPECT_EQ(resolved.error(), AppError::path_outside_grant(path.string()));
            }
        }
        // Picking the path again grants what it names now.
        const auto again = fresh.grant_paths("folder", {docs});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->token, folder->token);
        EXPECT_EQ(fresh.roots_for_token(folder->token)->size(), 1u);
        EXPECT_TRUE(fresh.resolve_in_grant(folder->token, path));
    }
}

TEST_F(GrantRegistry, FreeChecks) {
    const auto outside = [](const std::filesystem::path& p) { return AppError::path_outside_grant(p.string()); };
    EXPECT_TRUE(ensure_under_root(docs / "a.pdf", docs));
    EXPECT_EQ(ensure_under_any_root(std::vector<std::filesystem::path>{}, docs).error(), outside(docs));
    EXPECT_TRUE(ensure_under_any_root({t / "docs", docs}, docs / "a.pdf"));
    // A file still to be created passes through its folder; the error names the file.
    EXPECT_TRUE(ensure_under_any_root_or_parent({docs / "a.pdf", docs / "Inner"}, docs / "Inner" / "x" / "y.pdf"));
    EXPECT_TRUE(ensure_under_root_or_parent(docs / "new.pdf", docs));
    EXPECT_EQ(ensure_under_root_or_parent(t / "docs" / "new.pdf", docs).error(), outside(t / "docs" / "new.pdf"));
    EXPECT_TRUE(ensure_path_in_grant(docs / "Inner", t));
    EXPECT_EQ(ensure_path_in_grant(t / "x", docs).error(), outside(t / "x"));
    EXPECT_TRUE(ensure_path_or_parent_in_grant(docs / "new.pdf", docs));
    EXPECT_EQ(ensure_path_or_parent_in_grant(t / "other" / "x.pdf", docs).error(), outside(t / "other" / "x.pdf"));
}

}  // namespace
}  // namespace ondrel

namespace ondrel {
namespace {

TEST(GrantRegistryConcurrency, ParallelGrantsAndRevocationsKeepTheMapsInStep) {
    testing::TempDir tmp;
    std::filesystem::create_directories(tmp / "Docs");
    FileBankGrantRegistry reg;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Sixteen ids shared by eight threads make them collide: thread 0 at i = 7 and
                // thread 1 at i = 0 both use c7. One step in five revokes.
                const std::string id = "c" + std::to_string((t * 7 + i) % 16);
                if (i % 5 == 4) {
                    reg.revoke_conversation(id);
                } else {
                    auto g = reg.grant_paths(id, {tmp / "Docs"});
                    ASSERT_TRUE(g);
                    auto r = reg.resolve_in_grant(g->token, tmp / "Docs" / "x.pdf");
                    // A concurrent revocation may have dropped the token meanwhile; nothing else may fail.
                    if (!r) {
                        EXPECT_EQ(r.error().kind(), AppErrorKind::PathOutsideGrant);
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(reg.poisoned());
    reg.retain_known_conversations({"c1"});
    // c1 may or may not have a grant left from the threads. The count is one either way, since an
    // equal pick is held once.
    auto g = reg.grant_paths("c1", {tmp / "Docs"});
    EXPECT_EQ(reg.roots_for_token(g->token)->size(), 1u);
}

}  // namespace
}  // namespace ondrel
