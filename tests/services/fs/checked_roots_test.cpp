#include <gtest/gtest.h>

#include "services/fs/checked_roots.hpp"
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
    const CheckedRoots roots(client, {docs});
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
    const CheckedRoots roots(std::vector<fs::path>{docs});
    fs::rename(docs, client / "elsewhere");
    fs::create_directories(docs);  // a new folder under the old name is not the one opened
    auto pair = roots.entries_for(docs / "a.pdf", docs / "b.pdf");
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().message(), AppError::path_outside_grant((docs / "a.pdf").string()).message());
}

TEST_F(CheckedRootsPair, TheFirstPathOutsideEveryRootIsTheOneReported) {
    const CheckedRoots roots(std::vector<fs::path>{docs});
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
        {"docs/a.pdf", docs, "a.pdf"},
        {"docs//./a.pdf", docs, "a.pdf"},
        {"docs/new/b.pdf", docs, "new/b.pdf"},
        {"docs", client, "docs"},  // a root does not hold itself
        {"docs/", client, "docs"},
        {"x.pdf", client, "x.pdf"},
    };
    // Granted first, so the depth decides and not the order.
    const CheckedRoots roots(std::vector<fs::path>{docs, client});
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

}  // namespace
}  // namespace ondrel
