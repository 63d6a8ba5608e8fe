// Trashing by folder handle: the entry of the opened folder reaches the home trash with its record,
// whatever its folder's path names by then.
#include "platform/fs/trash_at.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fs/beneath.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// These tests work in the home trash itself, which lies outside dir, so what they put there has to
// be removed by name. Names carry the temporary folder's own name to keep runs apart.
class TrashAt : public ::testing::Test {
protected:
    // Entries on another file system than the home trash get no answer from trash_entry_at, so
    // this folder needs a base that shares the trash's file system.
    testing::TempDir dir{testing::trash_capable_base()};
    // A name no earlier run left in the trash.
    std::string unique(const std::string& name) const { return dir.path().filename().string() + "-" + name; }
    // A trashed entry is a pair: its content under files, and its record under info with the same
    // name plus ".trashinfo".
    static fs::path trashed(const std::string& name) { return home_trash_folder() / "files" / name; }
    static std::string record(const std::string& name) {
        return testing::read_file(home_trash_folder() / "info" / (name + ".trashinfo"));
    }
};

TEST_F(TrashAt, MovesTheEntryAndRecordsWhereItCameFrom) {
    const std::string name = unique("a b%.txt");
    testing::write_file(dir / name, "first");
    UniqueFd folder;
    ASSERT_EQ(open_directory_handle(dir.path(), folder), 0);
    // The result has two layers. No value means that this trash does not serve the entry's file
    // system; a value tells whether the move worked.
    auto done = trash_entry_at(folder.get(), name.c_str(), dir / name);
    ASSERT_TRUE(done.has_value());
    ASSERT_TRUE(*done) << done->error().display();
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_EQ(testing::read_file(trashed(name)), "first");
    const std::string info = record(name);
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("Path=" + (dir / "").string()), std::string::npos) << info;
    // The space becomes %20 and the percent sign %25. Just the tail is searched for, because the
    // start of the name differs from run to run.
    EXPECT_NE(info.find("a%20b%25.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;

    // The same name again: the first stays, the second gets the next free name.
    testing::write_file(dir / name, "second");
    done = trash_entry_at(folder.get(), name.c_str(), dir / name);
    ASSERT_TRUE(done.has_value() && *done);
    EXPECT_EQ(testing::read_file(trashed(name)), "first");
    // The number goes before the extension: with ".txt" cut off, "a b%.txt" turns into "a
    // b%.2.txt".
    const std::string second = name.substr(0, name.size() - 4) + ".2.txt";
    EXPECT_EQ(testing::read_file(trashed(second)), "second");
    fs::remove(trashed(name));
    fs::remove(trashed(second));
    fs::remove(home_trash_folder() / "info" / (name + ".trashinfo"));
    fs::remove(home_trash_folder() / "info" / (second + ".trashinfo"));
}

TEST_F(TrashAt, TheOpenedFolderWinsOverWhatItsPathNamesNow) {
    const std::string name = unique("held.txt");
    testing::write_file(dir / "checked" / name, "checked");
    testing::write_file(dir / "outside" / name, "outside");
    UniqueFd folder;
    ASSERT_EQ(open_directory_handle(dir / "checked", folder), 0);
    // An open handle stays with its folder through a rename, so it now refers to moved-away, while
    // the old path leads to outside.
    fs::rename(dir / "checked", dir / "moved-away");
    fs::create_directory_symlink(dir / "outside", dir / "checked");

    // The path passed here names the file in outside by now; the handle and the name decide which
    // entry is moved.
    auto done = trash_entry_at(folder.get(), name.c_str(), dir / "checked" / name);
    ASSERT_TRUE(done.has_value() && *done);
    EXPECT_EQ(testing::read_file(dir / "outside" / name), "outside");
    EXPECT_FALSE(fs::exists(dir / "moved-away" / name));
    EXPECT_EQ(testing::read_file(trashed(name)), "checked");
    fs::remove(trashed(name));
    fs::remove(home_trash_folder() / "info" / (name + ".trashinfo"));
}

TEST_F(TrashAt, AnotherFileSystemIsLeftToItsOwnTrash) {
    struct stat home {
    }, tmp{};
    // The trash may not exist yet, and stat needs it to in order to tell its file system.
    fs::create_directories(home_trash_folder());
    ASSERT_EQ(::stat(home_trash_folder().c_str(), &home), 0);
    testing::TempDir other;
    ASSERT_EQ(::stat(other.path().c_str(), &tmp), 0);
    // With both on one file system there is no foreign entry to try, so the test has nothing to
    // show.
    if (home.st_dev == tmp.st_dev) GTEST_SKIP() << "the temporary folder shares the home's file system";
    testing::write_file(other / "x.txt", "x");
    UniqueFd folder;
    ASSERT_EQ(open_directory_handle(other.path(), folder), 0);
    // No value, as opposed to an error inside one, tells the caller to try another trash; the file
    // must be untouched.
    EXPECT_FALSE(trash_entry_at(folder.get(), "x.txt", other / "x.txt").has_value());
    EXPECT_EQ(testing::read_file(other / "x.txt"), "x");
}

}  // namespace
}  // namespace ondrel
