// The read of a plain-text file for ingest retried after a failed attempt, with a folder on its path
// swapped for a link during the pause: the retry reads the file that was opened, never what the path
// names by then.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/file_bank/simple_text/ingest_read.hpp"
#include "services/fs/checked_roots.hpp"
#include "support/swap_on_first_sleep.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

struct SwapCase {
    const char* name;
    const char* swapped;  // below the test folder: the folder replaced by a link
    bool relative_link;
};

class IngestReadRetry : public ::testing::TestWithParam<SwapCase> {};

TEST_P(IngestReadRetry, ARetryReadsTheOpenedFileAfterAFolderSwap) {
    const SwapCase& c = GetParam();
    testing::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path docs = base / "Docs";
    // Not UTF-8 yet: the first attempt fails and the read is tried again after a pause.
    testing::write_file(docs / "sub/notes.txt", "\xff\xfe half written");
    testing::write_file(base / "outside/sub/notes.txt", "outside text");
    testing::write_file(base / "outside/notes.txt", "outside text");

    const CheckedRoots roots(hold_roots({docs}));
    const auto entry = roots.entry_for(docs / "sub/notes.txt");
    ASSERT_TRUE(entry) << entry.error().message();

    testing::SwapOnFirstSleep clock;
    clock.swap = [&] {
        fs::rename(base / c.swapped, base / "moved-away");
        // The writer finishes the opened file in place while its folder is away.
        const fs::path file = base / "moved-away" / (c.swapped == std::string("Docs") ? "sub/notes.txt" : "notes.txt");
        testing::write_file(file, "granted text");
        const fs::path target =
            c.relative_link ? fs::path(c.swapped == std::string("Docs") ? "outside" : "../outside") : base / "outside";
        fs::create_directory_symlink(target, base / c.swapped);
    };
    const auto text = read_text_for_ingest(*entry, FsOperationConfig{}, FsEnv(clock));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "granted text");
    EXPECT_EQ(testing::read_file(base / "outside/notes.txt"), "outside text");
}

INSTANTIATE_TEST_SUITE_P(Swaps, IngestReadRetry,
                         ::testing::Values(SwapCase{"FileFolderToAbsoluteLink", "Docs/sub", false},
                                           SwapCase{"FileFolderToRelativeLink", "Docs/sub", true},
                                           SwapCase{"GrantedFolderToSiblingLink", "Docs", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(IngestRead, AnOpenThatFailsIsTriedAgainAndAFileAboveTheCapIsNeverRead) {
    testing::TempDir dir;
    const fs::path docs = fs::canonical(dir.path());
    const CheckedRoots roots(hold_roots({docs}));
    const auto late = roots.entry_for(docs / "late.txt");
    ASSERT_TRUE(late);
    // Not there at the first attempt; written during the pause.
    testing::SwapOnFirstSleep clock;
    clock.swap = [&] { testing::write_file(docs / "late.txt", "arrived"); };
    const auto text = read_text_for_ingest(*late, FsOperationConfig{}, FsEnv(clock));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "arrived");

    testing::write_file(docs / "big.txt", "x");
    fs::resize_file(docs / "big.txt", kMaxIngestTextBytes + 1);
    testing::SwapOnFirstSleep never;
    bool slept = false;
    never.swap = [&] { slept = true; };
    const auto big = read_text_for_ingest(*roots.entry_for(docs / "big.txt"), FsOperationConfig{}, FsEnv(never));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(),
              AppError::file_system("Failed to read " + (docs / "big.txt").string() + ": " + ingest_size_limit_text()));
    EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace ondrel
