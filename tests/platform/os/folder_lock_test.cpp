/*
 * Takes the lock of a data folder in a temporary place and checks who gets it, when it is free
 * again and what the errors say. The lock lasts as long as the object that holds it, so the first
 * test works by moving, keeping and destroying that object. The other two put something in the
 * way, a link or a plain file, and expect an error instead of a lock.
 */
#include "platform/os/folder_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

TEST(FolderLock, OneHolderAtATime) {
    testing::TempDir dir;
    const auto folder = dir / "data" / "com.ondrel.app";
    // Lives outside the block below, so the lock must survive both the move and the end of the
    // moved-from object.
    std::optional<FolderLock> held;
    {
        auto first = lock_data_folder(folder);
        ASSERT_TRUE(first.has_value()) << first.error().message();
        held.emplace(std::move(*first));
    }
    // Neither data nor the folder in it existed before, so taking the lock made both.
    EXPECT_TRUE(fs::is_directory(folder));

    // A second open of the lock file conflicts even within one process, as another program's does.
    const auto second = lock_data_folder(folder);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().message(), "Ondrel is already running with the data folder " + folder.string() +
                                            "; close it before starting another");

    // Destroying the holder frees the lock. The next line takes it again and drops it at once with
    // the temporary.
    held.reset();
    EXPECT_TRUE(lock_data_folder(folder).has_value());
}

TEST(FolderLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    testing::TempDir dir;
    const auto folder = dir / "data";
    fs::create_directories(folder);
    testing::write_file(dir / "elsewhere", "someone's file");
    fs::create_symlink(dir / "elsewhere", folder / kFolderLockName);
    const auto lock = lock_data_folder(folder);
    ASSERT_FALSE(lock.has_value());
    EXPECT_NE(lock.error().message().find("Cannot open the lock of the data folder"), std::string::npos);
    // The link's target is unchanged, so it was neither emptied nor written to before the refusal.
    EXPECT_EQ(testing::read_file(dir / "elsewhere"), "someone's file");
}

TEST(FolderLock, AFolderThatCannotBeMadeIsSaid) {
    testing::TempDir dir;
    // A plain file as the parent makes creating the folder fail, which must give a different
    // message from a lock that cannot be opened.
    testing::write_file(dir / "file", "x");
    const auto lock = lock_data_folder(dir / "file" / "data");
    ASSERT_FALSE(lock.has_value());
    EXPECT_NE(lock.error().message().find("Cannot make the data folder"), std::string::npos);
}

}  // namespace
}  // namespace ondrel
