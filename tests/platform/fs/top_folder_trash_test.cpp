// Deleting on a file system other than the home trash's: the checked entry is renamed from its folder's
// handle into the trash of its file system's top folder, or the delete is refused and nothing moves. The
// second file system is a tmpfs mounted in the test's own folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/fs/fs_system.hpp"
#include "platform/fs/trash_at.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/trash.hpp"
#include "support/second_file_system.hpp"
#include "support/swap_on_first_sleep.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

using testing::SecondFileSystem;

// The order of the members matters: mnt is formed from dir, disk is mounted at mnt, and client
// lies on that disk. Destruction runs the other way, so disk goes before the folder that contains
// its mount point.
class TopFolderTrash : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can take the mounted disk for
    // granted.
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        testing::write_file(client / "a.pdf", "granted");
        fs::create_directories(mnt / "outside");
    }
    // Opens client anew on each call and keeps roots alive until the move has returned, so the
    // entry is used while its folder is still held.
    Result<void> trash(const fs::path& file) const {
        const CheckedRoots roots(hold_roots({client}));
        auto entry = roots.entry_for(file);
        EXPECT_TRUE(entry);
        return default_fs_system().move_to_trash(*entry);
    }
    static std::string uid() { return std::to_string(::geteuid()); }

    testing::TempDir dir;
    fs::path mnt = fs::canonical(dir.path()) / "disk";
    SecondFileSystem disk{mnt};
    fs::path client = mnt / "client";
};

TEST_F(TopFolderTrash, TheEntryGoesToItsFileSystemsTrashWithItsRecord) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& mnt)> prepare;
        const char* trash;  // below the mount, "{uid}" for the user id
    };
    // A shared .Trash is used if it is a real folder with the sticky bit. Otherwise the delete
    // falls back to the user's own .Trash-{uid} and still succeeds.
    const std::vector<Case> cases = {
        {"OwnTrashMadeWhenMissing", [](const fs::path&) {}, ".Trash-{uid}"},
        {"StickySharedTrash",
         [](const fs::path& m) {
             // The mode is set in a second step because the one given at creation is cut down by
             // the umask.
             fs::create_directory(m / ".Trash");
             ::chmod((m / ".Trash").c_str(), 01777);
         },
         ".Trash/{uid}"},
        {"SharedTrashWithoutStickyBitIsNotUsed",
         [](const fs::path& m) {
             fs::create_directory(m / ".Trash");
             ::chmod((m / ".Trash").c_str(), 0777);
         },
         ".Trash-{uid}"},
        {"SharedTrashThatIsALinkIsNotUsed",
         [](const fs::path& m) {
             // The folder behind the link has the right mode, so the link itself is the one reason
             // left to pass over this .Trash.
             fs::create_directory(m / "outside/shared");
             ::chmod((m / "outside/shared").c_str(), 01777);
             fs::create_directory_symlink(m / "outside/shared", m / ".Trash");
         },
         ".Trash-{uid}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one disk, so whatever trash the previous one left is cleared first;
        // otherwise it could decide the next result.
        for (const auto& e : fs::directory_iterator(mnt)) {
            if (e.path().filename() != "client") fs::remove_all(e.path());
        }
        fs::create_directories(mnt / "outside");
        // Written again for each case, since the case before moved it away. The space in the name
        // must come out as %20 in the record.
        testing::write_file(client / "a b.pdf", "granted");
        c.prepare(mnt);
        std::string folder = c.trash;
        // The 5 is the length of "{uid}": for user id 1000, ".Trash-{uid}" becomes ".Trash-1000".
        // A case without the placeholder would make replace throw.
        folder.replace(folder.find("{uid}"), 5, uid());

        const auto done = trash(client / "a b.pdf");
        ASSERT_TRUE(done) << done.error().display();
        EXPECT_FALSE(fs::exists(client / "a b.pdf"));
        EXPECT_EQ(testing::read_file(mnt / folder / "files/a b.pdf"), "granted");
        const std::string info = testing::read_file(mnt / folder / "info/a b.pdf.trashinfo");
        // A search backwards from position 0 can match only at the start, so this tests a prefix.
        // The path is recorded relative to the top of the mount, and the date's value is left open
        // because it changes with each run.
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=client/a%20b.pdf\nDeletionDate=", 0), 0u) << info;
        struct stat st {};
        ASSERT_EQ(::stat((mnt / folder).c_str(), &st), 0);
        // The mask leaves the permission bits, which must shut out group and others for both kinds
        // of trash.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Folders are allowed here, as one case makes outside/shared; a file would mean that a
        // link was followed.
        for (const auto& e : fs::recursive_directory_iterator(mnt / "outside")) {
            EXPECT_TRUE(e.is_directory()) << e.path() << ": nothing goes where a link points";
        }
    }
}

// Unlike an unfit shared .Trash, an unfit .Trash-{uid} has nothing to fall back to, so the delete
// fails and its message names the path at fault.
TEST_F(TopFolderTrash, ATrashThatCannotBeUsedSafelyRefusesTheDeleteAndNothingMoves) {
    const std::string own = ".Trash-" + uid();
    struct Case {
        const char* name;
        std::function<void(const fs::path& mnt)> prepare;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"OwnTrashIsALink", [&](const fs::path& m) { fs::create_directory_symlink(m / "outside", m / own); },
         (mnt / own).string() + " is a symbolic link"},
        {"OwnTrashWritableByOthers",
         [&](const fs::path& m) {
             fs::create_directory(m / own);
             ::chmod((m / own).c_str(), 0777);
         },
         (mnt / own).string() + " is not a private folder of this user"},
        {"OwnTrashOfAnotherUser",
         [&](const fs::path& m) {
             // The mode is private here, so the owner alone is what makes the folder unfit.
             fs::create_directory(m / own);
             ::chmod((m / own).c_str(), 0700);
             ASSERT_EQ(::chown((m / own).c_str(), ::geteuid() + 1234, ::getegid()), 0);
         },
         (mnt / own).string() + " is not a private folder of this user"},
        {"FilesFolderIsALink",
         [&](const fs::path& m) {
             // The trash folder itself passes, so the refusal has to come from the level below,
             // and the message names files.
             fs::create_directory(m / own);
             ::chmod((m / own).c_str(), 0700);
             fs::create_directory_symlink(m / "outside", m / own / "files");
         },
         (mnt / own / "files").string() + " is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(mnt)) {
            if (e.path().filename() != "client") fs::remove_all(e.path());
        }
        fs::create_directories(mnt / "outside");
        c.prepare(mnt);
        // The a.pdf from SetUp serves all cases, because each refusal must leave it in place.
        const auto done = trash(client / "a.pdf");
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(),
                  AppError::io("the trash of its file system cannot be used safely, so nothing was moved: " + c.why))
            << done.error().message();
        EXPECT_EQ(testing::read_file(client / "a.pdf"), "granted");
        EXPECT_TRUE(fs::is_empty(mnt / "outside"));
    }
}

// The granted folder swapped for a link to another folder of the same disk while the delete waits for
// exclusive access: the checked file is trashed from the folder that was opened, the other folder keeps
// its file.
TEST_F(TopFolderTrash, ASwapDuringTheWaitTrashesTheCheckedFileFromItsOpenedFolder) {
    // Has the same name as the checked file, so a delete that went by the path after the swap
    // would take this one.
    testing::write_file(mnt / "outside/a.pdf", "not granted");
    const CheckedRoots roots(hold_roots({client}));
    const auto entry = roots.entry_for(client / "a.pdf");
    ASSERT_TRUE(entry);
    // This open descriptor keeps the file in use, so the strict mode below has to wait. The swap
    // closes it, and the delete can then get exclusive access.
    const int held = ::open((client / "a.pdf").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    testing::SwapOnFirstSleep clock;
    clock.swap = [&] {
        fs::rename(client, mnt / "moved-away");
        fs::create_directory_symlink("outside", client);
        ::close(held);
    };
    FsOperationConfig config;
    config.strict_exclusive_access = true;
    const auto r = trash_verified(*entry, false, config, FsEnv(clock));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r->success);
    EXPECT_EQ(testing::read_file(mnt / "outside/a.pdf"), "not granted");
    // The file is gone from the renamed folder, so the delete followed the opened folder and not
    // the path.
    EXPECT_FALSE(fs::exists(mnt / "moved-away/a.pdf"));
    EXPECT_EQ(testing::read_file(mnt / (".Trash-" + uid()) / "files/a.pdf"), "granted");
}

}  // namespace
}  // namespace ondrel
