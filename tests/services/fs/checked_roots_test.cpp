#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/fs/checked_roots.hpp"
#include "services/path_validator/resolved_path.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// T/client (the picked root) holding docs/ (a granted folder) with a.pdf.
class CheckedRootsPair : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(docs);
        testing::write_file(docs / "a.pdf", "x");
    }
    testing::TempDir tmp;
    fs::path client = fs::canonical(tmp.path()) / "client";
    fs::path docs = client / "docs";
};

TEST_F(CheckedRootsPair, BothEntriesAreBelowTheDeepestRootThatHoldsThem) {
    const CheckedRoots roots(client, hold_roots({docs}));
    auto pair = roots.entries_for(docs / "a.pdf", docs / "b.pdf");
    ASSERT_TRUE(pair) << pair.error().display();
    for (const auto* e : {&pair->first, &pair->second}) {
        ASSERT_TRUE(e->is_anchored());
        EXPECT_EQ(e->anchor()->canonical, docs);
    }
    EXPECT_EQ(pair->first.below(), fs::path("a.pdf"));
    EXPECT_EQ(pair->second.below(), fs::path("b.pdf"));
    EXPECT_EQ(pair->second.shown(), docs / "b.pdf");
}

TEST_F(CheckedRootsPair, ARootMovedAwaySinceItWasOpenedHoldsNeitherEntry) {
    const CheckedRoots roots(hold_roots({docs}));
    fs::rename(docs, client / "elsewhere");
    fs::create_directories(docs);  // a new folder under the old name is not the one opened
    auto pair = roots.entries_for(docs / "a.pdf", docs / "b.pdf");
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().message(), AppError::path_outside_grant((docs / "a.pdf").string()).message());
}

TEST_F(CheckedRootsPair, AFolderBelowARootMovedAwayHoldsNoEntryThoughItsPathIsMadeAgain) {
    fs::create_directories(docs / "a" / "b");
    testing::write_file(docs / "a" / "b" / "a.pdf", "x");
    const CheckedRoots roots(hold_roots({docs}));
    const std::vector<ResolvedRoot> folders{ResolvedRoot::of(docs)};
    const auto entries = [&] {
        auto from = ResolvedPath::of(docs / "a" / "b" / "a.pdf", folders);
        auto to = ResolvedPath::free_name_beside(docs / "a" / "b" / "b.pdf", folders, from);
        return roots.entries_for(std::move(from), std::move(to));
    };
    ASSERT_TRUE(entries());  // its folders below the root are held open now
    fs::rename(docs, client / "elsewhere");
    fs::create_directories(docs / "a" / "b");
    testing::write_file(docs / "a" / "b" / "a.pdf", "y");
    auto pair = entries();
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().message(), AppError::path_outside_grant((docs / "a/b/a.pdf").string()).message());
}

TEST_F(CheckedRootsPair, TheFirstPathOutsideEveryRootIsTheOneReported) {
    const CheckedRoots roots(hold_roots({docs}));
    struct Case {
        fs::path first, second, reported;
    };
    const std::vector<Case> cases = {
        {client / "x.pdf", docs / "b.pdf", client / "x.pdf"},
        {docs / "a.pdf", client / "y.pdf", client / "y.pdf"},
        {client / "x.pdf", client / "y.pdf", client / "x.pdf"},
    };
    for (const auto& c : cases) {
        auto pair = roots.entries_for(c.first, c.second);
        ASSERT_FALSE(pair) << c.first << " " << c.second;
        EXPECT_EQ(pair.error().message(), AppError::path_outside_grant(c.reported.string()).message());
    }
}

TEST_F(CheckedRootsPair, AnEntryIsBelowTheDeepestRootStillInPlaceThatHoldsItStrictly) {
    struct Case {
        std::string written;  // below T/client
        fs::path anchor;
        std::string below;
    };
    const std::vector<Case> cases = {
        {"docs/a.pdf", docs, "a.pdf"}, {"docs//./a.pdf", docs, "a.pdf"}, {"docs/new/b.pdf", docs, "new/b.pdf"},
        {"docs", client, "docs"},  // a root does not hold itself
        {"docs/", client, "docs"},     {"x.pdf", client, "x.pdf"},
    };
    // Granted first, so the depth decides and not the order.
    const CheckedRoots roots(hold_roots({docs, client}));
    for (const auto& c : cases) {
        auto entry = roots.entry_for((client.string() + "/" + c.written));
        ASSERT_TRUE(entry) << c.written << ": " << entry.error().display();
        ASSERT_TRUE(entry->is_anchored()) << c.written;
        EXPECT_EQ(entry->anchor()->canonical, c.anchor) << c.written;
        EXPECT_EQ(entry->below().native(), c.below) << c.written;
    }
    EXPECT_FALSE(roots.entry_for(client)) << "no root holds the outermost one";

    // Once the deeper root is moved away its paths fall to the root around it.
    fs::rename(docs, client / "elsewhere");
    fs::create_directories(docs);
    auto moved = roots.entries_for(docs / "a.pdf", client / "x.pdf");
    ASSERT_TRUE(moved) << moved.error().display();
    EXPECT_EQ(moved->first.anchor()->canonical, client);
    EXPECT_EQ(moved->first.below().native(), "docs/a.pdf");
    EXPECT_EQ(moved->second.below().native(), "x.pdf");
}

// The text a descriptor reads from its start.
std::string read_all(int fd) {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// T/client/a.pdf is granted (as its folder or as the file); T/outside/a.pdf is not.
struct HeldFolders {
    testing::TempDir tmp;
    fs::path base = fs::canonical(tmp.path());
    fs::path client = base / "client";
    fs::path outside = base / "outside";
    HeldFolders() {
        testing::write_file(client / "a.pdf", "granted");
        testing::write_file(outside / "a.pdf", "not granted");
        testing::write_file(outside / "docs/a.pdf", "not granted");
    }
};

// What the roots reach when they are opened after the grant took its folders, for each change made to
// the granted folder in between.
TEST(HeldRoots, ARootWhosePathNamesAnotherFolderWhenOpenedHoldsNothing) {
    struct Case {
        const char* name;
        void (*change)(const HeldFolders&);
        bool kept;
    };
    const std::vector<Case> cases = {
        {"Unchanged", [](const HeldFolders&) {}, true},
        {"ReplacedByALinkToAnotherFolder",
         [](const HeldFolders& t) {
             fs::rename(t.client, t.base / "client.real");
             fs::create_directory_symlink("outside", t.client);
         },
         false},
        {"ReplacedByAnotherFolder",
         [](const HeldFolders& t) {
             fs::rename(t.client, t.base / "client.real");
             fs::rename(t.outside, t.client);
         },
         false},
        {"MovedAway", [](const HeldFolders& t) { fs::rename(t.client, t.base / "client.real"); }, false},
    };
    for (const auto& c : cases) {
        for (const bool as_file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (as_file ? " (granted file)" : " (granted folder)"));
            HeldFolders t;
            const auto held = hold_roots({as_file ? t.client / "a.pdf" : t.client});
            ASSERT_EQ(held.size(), 1u);
            c.change(t);
            const CheckedRoots roots(held);
            const auto entry = roots.entry_for(t.client / "a.pdf");
            UniqueFd opened;
            if (c.kept) {
                ASSERT_TRUE(entry) << entry.error().display();
                ASSERT_EQ(entry->open(O_RDONLY, opened), 0);
                EXPECT_EQ(read_all(opened.get()), "granted");
                continue;
            }
            ASSERT_FALSE(entry);
            EXPECT_EQ(entry.error(), AppError::path_outside_grant((t.client / "a.pdf").string()));
            EXPECT_EQ(roots.open(t.client, O_RDONLY | O_DIRECTORY, opened), kLeftAnchor);
            EXPECT_EQ(roots.open(t.client / "a.pdf", O_RDONLY, opened), kLeftAnchor);
        }
    }
}

// The folder a batch is confined to is opened by its path, so it counts only where a granted folder
// opened as the grant holds it lies in it or holds it.
TEST(HeldRoots, ThePickedFolderIsKeptOnlyWhereAGrantedFolderVouchesForIt) {
    struct Case {
        const char* name;
        const char* picked;   // below T
        const char* granted;  // below T
        void (*change)(const HeldFolders&);
        const char* asked;   // below T
        const char* anchor;  // below T; null when no root may hold it
    };
    const auto none = [](const HeldFolders&) {};
    const std::vector<Case> cases = {
        // A root does not hold itself: the granted folder as an item is reached from the picked one.
        {"PickedHoldsTheGrantedFolder", "", "client", none, "client", ""},
        {"PickedLiesInTheGrantedFolder", "client/docs", "client", none, "client/docs/a.pdf", "client/docs"},
        {"PickedReplacedByALinkHoldingAFolderOfTheGrantsName", "client", "client/docs",
         [](const HeldFolders& t) {
             fs::rename(t.client, t.base / "client.real");
             fs::create_directory_symlink("outside", t.client);
         },
         "client/docs", nullptr},
        {"PickedInTheGrantReplacedByALinkOutside", "client/docs", "client",
         [](const HeldFolders& t) {
             fs::rename(t.client / "docs", t.base / "docs.real");
             fs::create_directory_symlink("../outside/docs", t.client / "docs");
         },
         "client/docs/a.pdf", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldFolders t;
        testing::write_file(t.client / "docs/a.pdf", "granted");
        const auto held = hold_roots({t.base / c.granted});
        ASSERT_EQ(held.size(), 1u);
        c.change(t);
        const CheckedRoots roots(t.base / c.picked, held);
        const auto asked = t.base / c.asked;
        const auto entry = roots.entry_for(asked);
        if (!c.anchor) {
            ASSERT_FALSE(entry) << entry->anchor()->canonical;
            EXPECT_EQ(entry.error(), AppError::path_outside_grant(asked.string()));
            continue;
        }
        ASSERT_TRUE(entry) << entry.error().display();
        EXPECT_EQ(entry->anchor()->canonical, fs::path(t.base.string() + (*c.anchor ? "/" : "") + c.anchor));
    }
}

}  // namespace
}  // namespace ondrel
