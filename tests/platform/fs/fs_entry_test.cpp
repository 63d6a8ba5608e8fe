#include "platform/fs/fs_entry.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "platform/fs/fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

struct Tree {
    testing::TempDir dir;
    std::shared_ptr<const DirAnchor> anchor;
    Tree() {
        testing::write_file(dir / "root/sub/a.txt", "a");
        testing::write_file(dir / "outside/a.txt", "out");
        std::filesystem::create_directory_symlink(dir / "outside", dir / "root/absolute-out");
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
    for (const Case c : {Case{"sub/a.txt", 0}, Case{"inside/a.txt", 0}, Case{"absolute-out/a.txt", EXDEV},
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
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "sub/new", t.dir / "root/sub/new")), kLeftAnchor);
    EXPECT_TRUE(std::filesystem::exists(t.dir / "outside/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "outside/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "outside/new"));
    EXPECT_EQ(testing::read_file(t.dir / "root/moved/a.txt"), "a");
    EXPECT_EQ(testing::read_file(t.dir / "root/other/a.txt"), "other");
}

TEST(FsEntry, CreatesFoldersLevelByLevelBelowTheAnchor) {
    Tree t;
    auto& sys = default_fs_system();
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "inside/x/y", t.dir / "root/inside/x/y")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(t.dir / "root/sub/x/y"));
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "inside/x/y", t.dir / "root/inside/x/y")), 0);
    testing::write_file(t.dir / "root/file", "f");
    EXPECT_EQ(sys.create_directories(FsEntry::anchored(t.anchor, "file/z", t.dir / "root/file/z")), ENOTDIR);
}

}  // namespace
}  // namespace ondrel
