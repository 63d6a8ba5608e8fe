/*
 * Checks how the sources of successful operations are renamed with a "zz_" prefix after a run. No
 * PDF is edited here: each test hands over operations with made-up rows, and the shelving decides
 * from those rows and the intermediates which sources were really used up. The returned list gives
 * the old path, the new path and whether a number was needed. The later tests swap a folder in the
 * middle of the shelving to show that the rename stays in the folder that was checked.
 */
#include "services/pdf/execute/shelve.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/fake_clock.hpp"
#include "support/swap_on_first_sleep.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;

class ShelveSources : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Waiting goes through this clock, so a test does not spend real time on it.
    testing::FakeClock clock;
    fs::path root;
    void SetUp() override {
        // Resolved first, because the expected paths are compared as plain text and a link in the
        // temporary folder's path would make them differ.
        root = fs::canonical(dir.path()) / "root";
        fs::create_directories(root);
    }
    std::vector<ShelvedSource> shelve(const std::vector<PdfEditOperation>& ops,
                                      const std::vector<PdfEditOperationResult>& rows,
                                      const PathSet& intermediates = {}) {
        return shelve_processed_sources(root, hold_roots({root}), ops, rows, intermediates, U'-', FsEnv(clock));
    }
    std::string at(const std::string& rel) const { return (root / rel).string(); }
    // The content records the original name, so a test can tell after the renames which file ended
    // up where.
    void file(const std::string& rel) const { testing::write_file(root / rel, "%PDF-1.4 " + rel); }
};

PdfEditOperationResult ok(std::size_t i, bool intermediate = false) {
    return {i, true, std::nullopt, {}, intermediate};
}
PdfEditOperationResult failed(std::size_t i) { return {i, false, std::string("failed"), {}, false}; }

TEST_F(ShelveSources, MergeSourcesInSourceOrder) {
    file("a.pdf");
    file("b.pdf");
    // b.pdf is listed twice but shelved once, at its first place, so the result follows the
    // merge's order b, a and not the alphabet.
    const auto shelved = shelve({Merge{{"b.pdf", "a.pdf", "b.pdf"}, "m.pdf"}}, {ok(0)});
    EXPECT_EQ(shelved,
              (std::vector<ShelvedSource>{{at("b.pdf"), at("zz_b.pdf"), false}, {at("a.pdf"), at("zz_a.pdf"), false}}));
    EXPECT_EQ(testing::read_file(root / "zz_a.pdf"), "%PDF-1.4 a.pdf");
    EXPECT_FALSE(fs::exists(root / "a.pdf"));
}

TEST_F(ShelveSources, NothingForFailedRows) {
    file("a.pdf");
    EXPECT_TRUE(shelve({RotatePages{"a.pdf", {1}, 90, "o.pdf"}}, {failed(0)}).empty());
    EXPECT_TRUE(fs::exists(root / "a.pdf"));
}

TEST_F(ShelveSources, AlreadyShelvedAndTakenNames) {
    file("z_scan.pdf");
    file("report.pdf");
    file("zz_report.pdf");
    // z_scan.pdf already counts as shelved, so it is reported with the same path twice and not
    // renamed. For report.pdf the name zz_report.pdf is taken, so it becomes zz_report-1.pdf and
    // the flag is true.
    const auto shelved = shelve(
        {RotatePages{"z_scan.pdf", {1}, 90, "o1.pdf"}, RotatePages{"report.pdf", {1}, 90, "o2.pdf"}}, {ok(0), ok(1)});
    EXPECT_EQ(shelved, (std::vector<ShelvedSource>{{at("z_scan.pdf"), at("z_scan.pdf"), false},
                                                   {at("report.pdf"), at("zz_report-1.pdf"), true}}));
    EXPECT_EQ(testing::read_file(root / "zz_report.pdf"), "%PDF-1.4 zz_report.pdf");
}

TEST_F(ShelveSources, ChainsOnlyWhenTheyReachASuccessfulFinalOperation) {
    file("a.pdf");
    file("b.pdf");
    PathSet intermediates;
    intermediates.insert(root / "rot.pdf");
    const std::vector<PdfEditOperation> ops = {RotatePages{"a.pdf", {1}, 90, "rot.pdf"},
                                               Merge{{"rot.pdf", "b.pdf"}, "m.pdf"}};
    // The rotation succeeded, but its result went only into the failed merge. Shelving a.pdf now
    // would put away a source with no lasting result to show for it.
    EXPECT_TRUE(shelve(ops, {ok(0, true), failed(1)}, intermediates).empty());
    EXPECT_TRUE(fs::exists(root / "a.pdf"));
    // With the merge successful, rot.pdf is traced back to a.pdf, which comes first because
    // rot.pdf is the merge's first source. The intermediate itself is not listed.
    const auto shelved = shelve(ops, {ok(0, true), ok(1)}, intermediates);
    EXPECT_EQ(shelved,
              (std::vector<ShelvedSource>{{at("a.pdf"), at("zz_a.pdf"), false}, {at("b.pdf"), at("zz_b.pdf"), false}}));
}

TEST_F(ShelveSources, SkipsSourcesGoneOrOutsideThePicks) {
    // The rows claim success for both, so it is the state of the sources that rules them out: one
    // does not exist, the other exists but lies outside the granted root.
    testing::write_file(dir.path() / "outside.pdf", "x");
    const auto shelved = shelve({RotatePages{"gone.pdf", {1}, 90, "o1.pdf"},
                                 RotatePages{(fs::canonical(dir.path()) / "outside.pdf").string(), {1}, 90, "o2.pdf"}},
                                {ok(0), ok(1)});
    EXPECT_TRUE(shelved.empty());
    EXPECT_TRUE(fs::exists(dir.path() / "outside.pdf"));
}

// The source's folder swapped for a link while the shelving waits for the source to be let go: the
// rename acts in the folder that was checked or not at all, never on the same name elsewhere.
struct ShelveSwapCase {
    const char* name;
    const char* link_to;  // relative to the test folder
};

class ShelveLinkSwap : public ::testing::TestWithParam<ShelveSwapCase> {};

TEST_P(ShelveLinkSwap, NothingOutsideTheCheckedFolderIsRenamed) {
    testing::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path root = base / "root";
    testing::write_file(root / "src/a.pdf", "granted");
    testing::write_file(root / "other/a.pdf", "granted, not a source");
    testing::write_file(base / "outside/a.pdf", "not granted");
    // The open descriptor makes the source count as in use, so the shelving has to wait, and that
    // first wait triggers the swap.
    const int held = ::open((root / "src/a.pdf").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    testing::SwapOnFirstSleep clock;
    // Runs after the folder was checked and before the rename. Afterwards the path src/a.pdf leads
    // to a different a.pdf, and closing the descriptor last lets the wait end with the swap
    // already in place.
    clock.swap = [&] {
        fs::rename(root / "src", base / "moved-away");
        fs::create_directory_symlink(base / GetParam().link_to, root / "src");
        ::close(held);
    };
    const auto shelved =
        shelve_processed_sources(root, hold_roots({root}), {RotatePages{"src/a.pdf", {1}, 90, "o.pdf"}},
                                 {{0, true, std::nullopt, {}, false}}, {}, U'-', FsEnv(clock));

    EXPECT_TRUE(shelved.empty());
    // The true source is untouched too: when its folder has moved away, nothing is renamed and
    // nothing is reported.
    EXPECT_EQ(testing::read_file(base / "moved-away/a.pdf"), "granted");
    EXPECT_EQ(testing::read_file(base / "outside/a.pdf"), "not granted");
    EXPECT_EQ(testing::read_file(root / "other/a.pdf"), "granted, not a source");
    EXPECT_FALSE(fs::exists(base / "outside/zz_a.pdf"));
    EXPECT_FALSE(fs::exists(root / "other/zz_a.pdf"));
}

// In the second case the link leads to a folder that is itself granted, so checking the grant
// again by path would not notice the swap. Only staying with the folder that was checked does.
INSTANTIATE_TEST_SUITE_P(Folders, ShelveLinkSwap,
                         ::testing::Values(ShelveSwapCase{"LinkedOutsideTheGrant", "outside"},
                                           ShelveSwapCase{"LinkedToAnotherGrantedFolder", "root/other"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ondrel::pdf
