// A folder of a checked source or output swapped for a link between the check and the page operation:
// the operation reads and writes through the folders it was checked in, or fails, and never touches the
// same names elsewhere.
#include <gtest/gtest.h>

#include "services/fs/checked_roots.hpp"
#include "services/fs/plan/tree_snapshot.hpp"
#include "services/pdf/page_ops/page_ops.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;

enum class Op { Rotate, Merge, Split, MergeOne };

// One run of the test: the folder named by swapped is moved away and a link of the same name takes
// its place.
struct SwapCase {
    const char* name;
    Op op;
    const char* swapped;  // below the granted folder
    const char* link_to;  // relative to the test folder
};

class PageOpLinkSwap : public ::testing::TestWithParam<SwapCase> {};

// The entries are made while the folders are real, then one folder is replaced by a link and the
// operation runs with those entries. The swap must come between the two: done earlier, the entries
// would already be made through the link.
TEST_P(PageOpLinkSwap, ActsInTheCheckedFoldersOrFails) {
    const SwapCase& c = GetParam();
    testing::TempDir dir;
    // Resolved first, so that a link in the temp folder's own path is not mixed up with the one
    // this test makes.
    const fs::path base = fs::canonical(dir.path());
    const fs::path granted = base / "granted";
    testing::write_pdf(granted / "src/a.pdf", {100, 200});
    testing::write_pdf(granted / "src/b.pdf", {300});
    fs::create_directories(granted / "out");
    fs::create_directories(granted / "other");
    // Same names as the granted sources, with a page 1 present, so an operation that followed the
    // link could find its page and succeed.
    testing::write_pdf(base / "outside/a.pdf", {900});
    testing::write_pdf(base / "outside/b.pdf", {900});
    const auto outside_before = testing::snapshot(base / "outside");

    // The checks: entries made from the granted folder, then the swap, then the operation.
    const CheckedRoots roots(hold_roots({granted}));
    auto a = roots.entry_for(granted / "src/a.pdf");
    auto b = roots.entry_for(granted / "src/b.pdf");
    auto out = roots.entry_for(granted / "out/r.pdf");
    auto out2 = roots.entry_for(granted / "out/s.pdf");
    ASSERT_TRUE(a && b && out && out2);
    // Moved rather than deleted: the checked folder lives on under another name, so a file written
    // into it can still be found.
    fs::rename(granted / c.swapped, base / "moved-away");
    fs::create_directory_symlink(base / c.link_to, granted / c.swapped);

    const OutputTarget target{granted / "out/r.pdf", {}, *out};
    Result<std::vector<Path>> written = std::vector<Path>{};
    switch (c.op) {
        case Op::Rotate: {
            auto r = rotate_pages(*a, {1}, 90, target);
            written = r ? Result<std::vector<Path>>(std::vector<Path>{*r}) : fail(r.error());
            break;
        }
        case Op::Merge: {
            auto r = merge_pdfs(std::vector<FsEntry>{*a, *b}, target);
            written = r ? Result<std::vector<Path>>(std::vector<Path>{*r}) : fail(r.error());
            break;
        }
        case Op::MergeOne: {
            auto r = merge_pdfs(std::vector<FsEntry>{*a}, target);
            written = r ? Result<std::vector<Path>>(std::vector<Path>{*r}) : fail(r.error());
            break;
        }
        case Op::Split:
            // Page 1 goes to r.pdf and page 2 to s.pdf, which is why s.pdf has an entry of its own
            // and both names are looked for afterwards.
            written = split_pdf_segments(*a, {{1, 1, target}, {2, 2, OutputTarget{granted / "out/s.pdf", {}, *out2}}});
            break;
    }

    // Failure is required whichever side was swapped; a successful write into the moved folder
    // would not pass either.
    EXPECT_FALSE(written) << "the swapped folder was used";
    EXPECT_EQ(testing::snapshot(base / "outside"), outside_before);
    for (const fs::path& folder : {granted / "other", base / "moved-away"}) {
        for (const char* name : {"r.pdf", "s.pdf"}) EXPECT_FALSE(fs::exists(folder / name));
    }
    // Nothing half-written is left in the folder that was checked either.
    const fs::path checked_out = std::string(c.swapped) == "out" ? base / "moved-away" : granted / "out";
    // With out swapped, the checked folder is now moved-away. With src swapped, moved-away holds
    // a.pdf and b.pdf, so out itself is the one that must be empty.
    EXPECT_TRUE(fs::is_empty(checked_out)) << checked_out;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PageOpLinkSwap,
    ::testing::Values(SwapCase{"RotateOutputFolderLinkedOutside", Op::Rotate, "out", "outside"},
                      SwapCase{"RotateOutputFolderLinkedToAnotherGrantedFolder", Op::Rotate, "out", "granted/other"},
                      SwapCase{"RotateSourceFolderLinkedOutside", Op::Rotate, "src", "outside"},
                      SwapCase{"MergeSourceFolderLinkedOutside", Op::Merge, "src", "outside"},
                      SwapCase{"MergeOutputFolderLinkedOutside", Op::Merge, "out", "outside"},
                      SwapCase{"SingleSourceMergeFolderLinkedOutside", Op::MergeOne, "src", "outside"},
                      SwapCase{"SplitOutputFolderLinkedOutside", Op::Split, "out", "outside"}),
    [](const auto& test) { return std::string(test.param.name); });

// Without a swap the same entries write where the checks said.
TEST(PageOpCheckedOutput, WritesInTheCheckedFolderAndMakesMissingFolders) {
    testing::TempDir dir;
    const fs::path granted = fs::canonical(dir.path()) / "granted";
    testing::write_pdf(granted / "a.pdf", {100, 200});
    const CheckedRoots roots(hold_roots({granted}));
    auto a = roots.entry_for(granted / "a.pdf");
    // Neither new nor new/deeper exists yet: the entry can be made ahead of them, and the
    // operation creates the folders.
    auto out = roots.entry_for(granted / "new/deeper/r.pdf");
    ASSERT_TRUE(a && out);
    auto r = rotate_pages(*a, {1}, 90, OutputTarget{granted / "new/deeper/r.pdf", {}, *out});
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, granted / "new/deeper/r.pdf");
    EXPECT_EQ(testing::page_widths(*r), (std::vector<int>{100, 200}));
    // Page 1 alone was named, so page 2 stays at 0; the turn leaves the width of page 1 at 100.
    EXPECT_EQ(testing::page_rotations(*r), (std::vector<int>{90, 0}));
}

}  // namespace
}  // namespace ondrel::pdf
