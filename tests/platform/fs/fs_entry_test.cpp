/*
 * Checks that calls made through an opened anchor folder act on the entry that was checked, or
 * fail, when folders below the anchor change. The tests build a small tree on disk, open root as
 * the anchor, form entries below it and pass them to the file system object, or call open_beneath
 * directly. Between calls some tests rename folders or put links in their place, then compare both
 * the returned codes and the files left on disk. The later tests turn to the folder handles kept
 * between calls: they are shared, checked again before use and limited in number.
 */
#include "platform/fs/fs_entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// The tree has one folder beside the anchor, outside, and three links in root: two lead to
// outside, while inside leads to sub and so stays below the anchor.
struct Tree {
    testing::TempDir dir;
    std::shared_ptr<const DirAnchor> anchor;
    Tree() {
        testing::write_file(dir / "root/sub/a.txt", "a");
        testing::write_file(dir / "outside/a.txt", "out");
        std::filesystem::create_directory_symlink(dir / "outside", dir / "root/absolute-out");
        // A relative target counts from the folder that holds the link, so "../outside" climbs out
        // of root to dir/outside.
        std::filesystem::create_directory_symlink("../outside", dir / "root/relative-out");
        std::filesystem::create_directory_symlink("sub", dir / "root/inside");
        EXPECT_EQ(open_anchor(dir / "root", anchor), 0);
    }
};

TEST(OpenBeneath, FollowsLinksOnlyWhileTheyStayBelowTheFolder) {
    Tree t;
    struct Case {
        const char* relative;
        int expected;
    };
    // An absolute link, a climbing link and a plain ".." all give EXDEV. "inside/a.txt" reaches
    // sub/a.txt and opens, and "sub/none" stays below the folder but is missing, hence ENOENT.
    for (const Case c :
         {Case{"sub/a.txt", 0}, Case{"inside/a.txt", 0}, Case{"absolute-out/a.txt", EXDEV},
          Case{"relative-out/a.txt", EXDEV}, Case{"../outside/a.txt", EXDEV}, Case{"sub/none", ENOENT}}) {
        UniqueFd fd;
        EXPECT_EQ(open_beneath(t.anchor->fd.get(), c.relative, O_RDONLY, fd), c.expected) << c.relative;
    }
}

TEST(FsEntry, CallsFailClearlyOnceTheCheckedFolderIsSwapped) {
    Tree t;
    auto& sys = default_fs_system();
    const auto entry = FsEntry::anchored(t.anchor, "sub/a.txt", t.dir / "root/sub/a.txt");
    EXPECT_EQ(sys.presence(entry).answer, Presence::Yes);
    EXPECT_EQ(entry.system_path(), t.dir.path() / "root/sub/a.txt");

    // The folder moved away and a link to another folder inside put in its place.
    std::filesystem::rename(t.dir / "root/sub", t.dir / "root/moved");
    testing::write_file(t.dir / "root/other/a.txt", "other");
    // This link stays below root, so the path still resolves to an existing a.txt, but in another
    // folder than the one checked. That is kChangedSinceCheck; a link out of root gives
    // kLeftAnchor further down.
    std::filesystem::create_directory_symlink("other", t.dir / "root/sub");
    const auto changed = sys.presence(entry);
    EXPECT_EQ(changed.answer, Presence::Error);
    EXPECT_EQ(changed.error_text, fs_error_text(kChangedSinceCheck));
    EXPECT_EQ(sys.rename_no_replace(entry, entry.with_name("b.txt", t.dir / "root/sub/b.txt")), kChangedSinceCheck);

    // A link that leads out of the opened folder.
    std::filesystem::remove(t.dir / "root/sub");
    std::filesystem::create_directory_symlink(t.dir / "outside", t.dir / "root/sub");
    EXPECT_EQ(sys.rename_no_replace(entry, entry.with_name("b.txt", t.dir / "root/sub/b.txt")), kLeftAnchor);
    EXPECT_FALSE(sys.move_to_trash(entry).has_value());
    // Making folders is refused in the same way: followed blindly, "sub/new" would have made
    // outside/new.
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "sub/new", t.dir / "root/sub/new")), kLeftAnchor);
    // An error code alone would not show that a refused call did nothing, so the files in all
    // three folders are looked at too.
    EXPECT_TRUE(std::filesystem::exists(t.dir / "outside/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "outside/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "outside/new"));
    EXPECT_EQ(testing::read_file(t.dir / "root/moved/a.txt"), "a");
    EXPECT_EQ(testing::read_file(t.dir / "root/other/a.txt"), "other");
}

TEST(FsEntry, CreatesFoldersLevelByLevelBelowTheAnchor) {
    Tree t;
    auto& sys = default_fs_system();
    // The first part is a link to sub, so the new levels must appear at root/sub/x/y.
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "inside/x/y", t.dir / "root/inside/x/y")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(t.dir / "root/sub/x/y"));
    // Levels that already exist are no error, so the same call succeeds twice.
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "inside/x/y", t.dir / "root/inside/x/y")), 0);
    testing::write_file(t.dir / "root/file", "f");
    // A regular file in the middle of the path stops the descent with ENOTDIR.
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "file/z", t.dir / "root/file/z")), ENOTDIR);
}

// The number of descriptors this process has open now.
std::size_t open_descriptors() {
    std::size_t n = 0;
    // The iterator has a descriptor of its own open while it counts. It is in every count, so it
    // cancels out when two counts are compared.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(FsEntry, CallsInOneFolderBelowTheAnchorShareItsHeldHandle) {
    Tree t;
    testing::write_file(t.dir / "root/sub/deeper/b.txt", "b");
    // No a.txt exists in deeper yet; asking for the parent needs the folder alone.
    const auto a = FsEntry::anchored(t.anchor, "sub/deeper/a.txt", t.dir / "root/sub/deeper/a.txt");
    const auto b = FsEntry::anchored(t.anchor, "sub/deeper/b.txt", t.dir / "root/sub/deeper/b.txt");
    FsEntry::Parent pa, pb;
    ASSERT_EQ(a.parent(pa), 0);
    ASSERT_EQ(b.parent(pb), 0);
    // Neither call opened the folder for itself: both act through the one handle held for it.
    EXPECT_FALSE(pa.fd.valid());
    EXPECT_FALSE(pb.fd.valid());
    EXPECT_EQ(pa.dir, pb.dir);
    EXPECT_EQ(pa.name, "a.txt");
    // The temporary UniqueFd lives until the end of the whole expression, so its descriptor is
    // still open when identity_of reads it.
    EXPECT_EQ(identity_of(pa.dir), identity_of(UniqueFd(::open((t.dir / "root/sub/deeper").c_str(), O_PATH)).get()));
    auto& sys = default_fs_system();
    // The target a.txt is still free, so the rename that never replaces can succeed.
    EXPECT_EQ(sys.rename_no_replace(b, a), 0);
    EXPECT_EQ(testing::read_file(t.dir / "root/sub/deeper/a.txt"), "b");
}

// A held folder is asked at every call whether each folder from the anchor down to it is still the
// entry it was opened as; a change sends the call down the full resolution, which refuses it.
TEST(FsEntry, AHeldFolderMovedOrSwappedIsNotActedInAgain) {
    struct Case {
        const char* name;
        const char* replaced;  // the folder moved away, below root
        bool link_outside;     // replaced by a link out of the anchor, else by a new folder of that name
        int expected;
    };
    for (const Case c : {Case{"upper folder, link out", "sub", true, kLeftAnchor},
                         Case{"upper folder, new folder", "sub", false, kChangedSinceCheck},
                         Case{"lower folder, link out", "sub/deeper", true, kLeftAnchor},
                         Case{"lower folder, new folder", "sub/deeper", false, kChangedSinceCheck}}) {
        Tree t;
        testing::write_file(t.dir / "root/sub/deeper/a.txt", "a");
        testing::write_file(t.dir / "outside/deeper/a.txt", "out");
        auto& sys = default_fs_system();
        const auto entry = FsEntry::anchored(t.anchor, "sub/deeper/a.txt", t.dir / "root/sub/deeper/a.txt");
        const auto renamed = entry.with_name("b.txt", t.dir / "root/sub/deeper/b.txt");
        // This first call gets the folder opened and held. Without it the calls after the change
        // would meet no handle from before.
        ASSERT_EQ(sys.presence(entry).answer, Presence::Yes) << c.name;

        // The handle follows the folder to its new place, so a call that trusted it unasked would
        // succeed in moved-away.
        std::filesystem::rename(t.dir / "root" / c.replaced, t.dir / "moved-away");
        if (c.link_outside) {
            // The target is chosen so that sub/deeper/a.txt still names a file through the link,
            // the one in outside/deeper. A refusal can then not come from a missing file.
            std::filesystem::create_directory_symlink(
                c.replaced == std::string("sub") ? t.dir / "outside" : t.dir / "outside/deeper",
                t.dir / "root" / c.replaced);
        } else {
            // Makes both levels when sub was moved away, and just deeper when only that was.
            std::filesystem::create_directories(t.dir / "root/sub/deeper");
            testing::write_file(t.dir / "root/sub/deeper/a.txt", "new");
        }
        EXPECT_EQ(sys.rename_no_replace(entry, renamed), c.expected) << c.name;
        EXPECT_EQ(sys.presence(entry).answer, Presence::Error) << c.name;
        EXPECT_EQ(testing::read_file(t.dir / "outside/deeper/a.txt"), "out") << c.name;
        EXPECT_FALSE(std::filesystem::exists(t.dir / "outside/deeper/b.txt")) << c.name;
        // The checked file went along with the moved folder: it lies one level down if that was
        // sub, and directly in moved-away if it was deeper.
        const auto kept =
            c.replaced == std::string("sub") ? t.dir / "moved-away/deeper/a.txt" : t.dir / "moved-away/a.txt";
        EXPECT_EQ(testing::read_file(kept), "a") << c.name;
        EXPECT_FALSE(std::filesystem::exists(kept.parent_path() / "b.txt")) << c.name;
    }
}

TEST(FsEntry, FoldersHeldAtOnceAreBounded) {
    Tree t;
    auto& sys = default_fs_system();
    const std::size_t before = open_descriptors();
    for (int i = 0; i < 300; ++i) {
        const std::string below = "many/f" + std::to_string(i);
        testing::write_file(t.dir / "root" / below / "a.txt", "a");
        const auto entry = FsEntry::anchored(t.anchor, below + "/a.txt", t.dir / "root" / below / "a.txt");
        ASSERT_EQ(sys.rename_no_replace(entry, entry.with_name("b.txt", t.dir / "root" / below / "b.txt")), 0) << i;
    }
    // One handle kept for each folder would add 300 descriptors, far over this margin.
    EXPECT_LE(open_descriptors(), before + 70);
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(std::filesystem::exists(t.dir / "root/many" / ("f" + std::to_string(i)) / "b.txt"));
}

}  // namespace
}  // namespace ondrel
