#include "platform/fs/folder_watch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/second_file_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// A folder two below the temporary folder, held open and watched as the plan's runner holds it.
struct WatchedFolder {
    testing::TempDir dir;
    fs::path top = dir / "client";
    fs::path folder = top / "2024";
    UniqueFd held;
    std::unique_ptr<FolderWatch> watch;

    WatchedFolder() {
        // The mount table is watched: mounts other tests make meanwhile must not reach it.
        testing::own_mount_namespace();
        fs::create_directories(folder);
        testing::write_file(folder / "a.pdf", "a");
        held = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        watch = FolderWatch::open();
        if (watch && held.valid()) {
            EXPECT_TRUE(watch->watch_folder(held.get()));
            EXPECT_TRUE(watch->watch_above(fs::canonical(folder)));
        }
    }
};

TEST(FolderWatch, WorkInsideTheFolderLeavesItQuiet) {
    WatchedFolder w;
    ASSERT_TRUE(w.watch);
    EXPECT_TRUE(w.watch->quiet());
    // What a plan does inside: renames, new files and folders, removals of entries.
    ASSERT_EQ(::renameat(w.held.get(), "a.pdf", w.held.get(), "b.pdf"), 0);
    testing::write_file(w.folder / "c.pdf", "c");
    fs::create_directory(w.folder / "sub");
    fs::remove(w.folder / "c.pdf");
    ASSERT_EQ(::chmod((w.folder / "b.pdf").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(w.folder.c_str(), 0750), 0);
    // Beside the folder, in the folder above.
    testing::write_file(w.top / "notes.txt", "n");
    fs::create_directory(w.top / "2025");
    EXPECT_TRUE(w.watch->quiet());
    EXPECT_TRUE(w.watch->quiet());
}

TEST(FolderWatch, TheFolderOrOneAboveItLeavingIsSeenOnce) {
    const struct {
        const char* what;
        std::function<void(WatchedFolder&)> change;
    } cases[] = {
        {"the folder moved", [](WatchedFolder& w) { fs::rename(w.folder, w.top / "2024-old"); }},
        {"a folder above moved", [](WatchedFolder& w) { fs::rename(w.top, w.dir / "client-old"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFolder w;
        ASSERT_TRUE(w.watch);
        ASSERT_TRUE(w.watch->quiet());
        c.change(w);
        EXPECT_FALSE(w.watch->quiet());
        // Answered: the next ask sees only what happened since.
        EXPECT_TRUE(w.watch->quiet());
    }
}

// Replaced or removed, the held folder is not reported, and nothing can be found or made in it any more.
TEST(FolderWatch, AFolderReplacedOrRemovedWhileHeldIsDead) {
    const struct {
        const char* what;
        std::function<void(WatchedFolder&)> change;
    } cases[] = {
        {"another folder renamed over it",
         [](WatchedFolder& w) {
             fs::create_directory(w.top / "other");
             testing::write_file(w.top / "other" / "a.pdf", "x");
             fs::rename(w.top / "other", w.folder);
         }},
        {"removed and made again",
         [](WatchedFolder& w) {
             fs::remove(w.folder);
             fs::create_directory(w.folder);
             testing::write_file(w.folder / "a.pdf", "x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedFolder w;
        ASSERT_TRUE(w.watch);
        fs::remove(w.folder / "a.pdf");  // only an empty folder can be replaced or removed
        c.change(w);
        EXPECT_TRUE(w.watch->quiet());
        // Each call's errno taken at once, before anything else may set it.
        const UniqueFd opened(::openat(w.held.get(), "a.pdf", O_RDONLY | O_CLOEXEC));
        const int open_error = errno;
        EXPECT_FALSE(opened.valid());
        EXPECT_EQ(open_error, ENOENT);
        testing::write_file(w.top / "b.pdf", "b");
        const int renamed = ::renameat(AT_FDCWD, (w.top / "b.pdf").c_str(), w.held.get(), "b.pdf");
        const int rename_error = errno;
        EXPECT_NE(renamed, 0);
        EXPECT_EQ(rename_error, ENOENT);
        EXPECT_NE(::mkdirat(w.held.get(), "sub", 0700), 0);
        EXPECT_TRUE(fs::exists(w.top / "b.pdf"));
        EXPECT_EQ(testing::read_file(w.folder / "a.pdf"), "x");
    }
}

// A file system mounted over the folder hides the one held without touching it: the mount table tells.
TEST(FolderWatch, AMountComingOrGoingIsSeenOnceEach) {
    WatchedFolder w;
    ASSERT_TRUE(w.watch);
    ASSERT_TRUE(w.watch->quiet());
    {
        testing::SecondFileSystem over(w.folder);
        if (!over.mounted()) GTEST_SKIP() << over.why_not();
        EXPECT_FALSE(w.watch->quiet());
        EXPECT_TRUE(w.watch->quiet());
    }
    EXPECT_FALSE(w.watch->quiet());
    EXPECT_TRUE(w.watch->quiet());
}

// An ended watch's instance serves the next one: nothing it watched or queued reaches the new watch.
TEST(FolderWatch, AnEndedWatchLeavesNothingToTheNext) {
    WatchedFolder first;
    ASSERT_TRUE(first.watch);
    fs::rename(first.folder, first.top / "moved-unread");
    first.watch.reset();
    WatchedFolder second;
    ASSERT_TRUE(second.watch);
    EXPECT_TRUE(second.watch->quiet());
    fs::rename(first.top / "moved-unread", first.top / "moved-again");
    fs::rename(first.top, first.dir / "client-old");
    EXPECT_TRUE(second.watch->quiet());
    fs::rename(second.folder, second.top / "2024-old");
    EXPECT_FALSE(second.watch->quiet());
}

TEST(FolderWatch, AFolderThatCannotBeWatchedSaysSo) {
    testing::TempDir dir;
    auto watch = FolderWatch::open();
    ASSERT_TRUE(watch);
    const auto file = dir / "a.pdf";
    testing::write_file(file, "a");
    UniqueFd held(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(watch->watch_folder(held.get()));
    EXPECT_FALSE(watch->watch_folder(-1));
    EXPECT_FALSE(watch->watch_above(dir / "gone" / "deeper" / "x"));
}

}  // namespace
}  // namespace ondrel
