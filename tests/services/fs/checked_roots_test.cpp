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

}  // namespace
}  // namespace ondrel
