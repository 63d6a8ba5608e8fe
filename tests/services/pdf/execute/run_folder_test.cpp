#include "services/pdf/execute/run_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/unique_fd.hpp"
#include "services/pdf/execute/batch.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;

fs::path folder(const fs::path& at, mode_t mode) {
    fs::create_directories(at);
    ::chmod(at.c_str(), mode);
    testing::write_file(at / "0_part.pdf", "left behind");
    return at;
}

TEST(RunFolder, ARunSweepsWhatKilledRunsLeftAndNothingElse) {
    testing::TempDir tmp;
    const fs::path runs = tmp / kRunFoldersName;
    fs::create_directories(runs);
    ::chmod(runs.c_str(), 0700);
    const auto dead = folder(runs / ".tmpDEAD01", 0700);
    const auto not_ours_by_name = folder(runs / "notes", 0700);
    const auto not_ours_by_mode = folder(runs / ".tmpOPEN01", 0755);
    fs::create_directories(tmp / "elsewhere");
    testing::write_file(tmp / "elsewhere/keep.pdf", "keep");
    fs::create_directory_symlink(tmp / "elsewhere", runs / ".tmpLINK01");
    // A folder of a live run of another instance: it holds its lock.
    const auto live = folder(runs / ".tmpLIVE01", 0700);
    const UniqueFd held(::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

    {
        auto run = RunFolder::create(tmp.path());
        ASSERT_TRUE(run) << run.error().message();
        EXPECT_TRUE(fs::is_directory(run->path()));
        struct stat st {};
        ASSERT_EQ(::stat(run->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(fs::exists(dead));
        for (const auto& kept : {not_ours_by_name, not_ours_by_mode, live})
            EXPECT_TRUE(fs::exists(kept / "0_part.pdf")) << kept;
        EXPECT_TRUE(fs::is_symlink(runs / ".tmpLINK01"));
        EXPECT_TRUE(fs::exists(tmp / "elsewhere/keep.pdf"));
        // A second run beside it leaves the first alone: the first holds its lock.
        auto beside = RunFolder::create(tmp.path());
        ASSERT_TRUE(beside);
        EXPECT_TRUE(fs::exists(run->path()));
    }
    EXPECT_EQ(sweep_leftover_run_folders(runs), 0u);
    EXPECT_TRUE(fs::exists(live));
}

// At start, without any run: what killed runs left goes, a live run's folder and anything not ours stays,
// and a runs' folder that is not private to this user is not touched at all.
TEST(RunFolder, TheStartSweepsWhatKilledRunsLeft) {
    testing::TempDir tmp;
    EXPECT_EQ(sweep_run_folders_at_start(tmp.path()), 0u);
    EXPECT_FALSE(fs::exists(tmp / kRunFoldersName));  // nothing is made

    const fs::path runs = tmp / kRunFoldersName;
    fs::create_directories(runs);
    ::chmod(runs.c_str(), 0700);
    const auto dead = folder(runs / ".tmpDEAD01", 0700);
    const auto dead_too = folder(runs / ".tmpDEAD02", 0700);
    const auto not_ours = folder(runs / "notes", 0700);
    const auto live = folder(runs / ".tmpLIVE01", 0700);
    const UniqueFd held(::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    {
        // While another instance holds the runs' folder (making a run), the start leaves it to that run.
        const UniqueFd parent(::open(runs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(parent.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(sweep_run_folders_at_start(tmp.path()), 0u);
        EXPECT_TRUE(fs::exists(dead));
    }
    EXPECT_EQ(sweep_run_folders_at_start(tmp.path()), 2u);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(dead_too));
    EXPECT_TRUE(fs::exists(not_ours / "0_part.pdf"));
    EXPECT_TRUE(fs::exists(live / "0_part.pdf"));

    const auto again = folder(runs / ".tmpDEAD03", 0700);
    ::chmod(runs.c_str(), 0755);
    EXPECT_EQ(sweep_run_folders_at_start(tmp.path()), 0u);
    EXPECT_TRUE(fs::exists(again));
}

// A link in place of the runs' folder is not followed.
TEST(RunFolder, TheStartSweepFollowsNoLink) {
    testing::TempDir tmp;
    const auto elsewhere = folder(tmp / "elsewhere" / ".tmpDEAD01", 0700);
    ::chmod((tmp / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(tmp / "elsewhere", tmp / kRunFoldersName);
    EXPECT_EQ(sweep_run_folders_at_start(tmp.path()), 0u);
    EXPECT_TRUE(fs::exists(elsewhere / "0_part.pdf"));
}

}  // namespace
}  // namespace ondrel::pdf
