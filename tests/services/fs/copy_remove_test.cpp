/*
 * Runs the verified copy, removal and folder creation on real files in a temporary folder, with a
 * fake clock for the pauses between tries. Where a hook of the scripted file system is set, it
 * replaces that one operation, which lets a test make a step fail once or claim success without
 * doing anything. The results fall into three kinds that callers must tell apart: an error, a
 * result with success set, and a result without it, meaning that the operation reported no fault
 * but its effect could not be seen. Removal also needs the state of the file as it was when
 * copied.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>

#include <cerrno>

#include "services/fs/copy_remove.hpp"
#include "services/fs/create_dir.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// A fresh fixture is made for each test, so hooks, pauses and files do not carry over.
class CopyRemove : public ::testing::Test {
protected:
    FsEnv env() { return FsEnv(clock, sys); }
    testing::TempDir tmp;
    // Initialised from tmp, which must therefore stay declared above it: members are set up in the
    // order of their declaration.
    std::filesystem::path d = tmp.path();
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    FsOperationConfig cfg;
};

TEST_F(CopyRemove, CopyKeepsContentAndModeAndNeverReplaces) {
    // The mode set below is 0640 because a newly made file usually gets 0644, so a copy that
    // failed to carry the mode over would be noticed.
    std::string big(300000, 'x');
    testing::write_file(d / "src.bin", big);
    ::chmod((d / "src.bin").c_str(), 0640);
    auto r = copy_verified(d / "src.bin", d / "dst.bin", cfg, env());
    ASSERT_TRUE(r) << r.error().message();
    // The whole result is compared, so a first try that succeeds must also leave no retries, no
    // doubt about the outcome and no message.
    EXPECT_EQ(*r, (FsOperationResult{true, 0, 0, false, false, std::nullopt}));
    EXPECT_EQ(testing::read_file(d / "dst.bin"), big);
    struct stat st {};
    ::stat((d / "dst.bin").c_str(), &st);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    testing::write_file(d / "taken.bin", "KEEP");
    auto taken = copy_verified(d / "src.bin", d / "taken.bin", cfg, env());
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), AppError::file_system("Failed to copy " + (d / "src.bin").string() + " to " +
                                                   (d / "taken.bin").string() + ": File exists (os error 17)"));
    EXPECT_EQ(testing::read_file(d / "taken.bin"), "KEEP");
    // A dangling link at the destination is not followed.
    std::filesystem::create_symlink(d / "outside-target", d / "link.bin");
    EXPECT_FALSE(copy_verified(d / "src.bin", d / "link.bin", cfg, env()));
    // Asked of the target and not of the link: a copy that opened the link for creation would have
    // made this file outside the name it was given.
    EXPECT_FALSE(std::filesystem::exists(d / "outside-target"));
}

// Uses lstat, so a link is described as itself and not as the file it leads to. It has to be
// called while the file is still as it was copied, for the removal compares against what is
// recorded here.
CopiedState state_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return copied_state_of(st);
}

TEST_F(CopyRemove, RemoveAndItsUnverifiedForm) {
    testing::write_file(d / "gone.txt", "x");
    testing::LogCapture logs;
    auto r = remove_verified(d / "gone.txt", state_of(d / "gone.txt"), cfg, env());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->success);
    EXPECT_FALSE(std::filesystem::exists(d / "gone.txt"));
    EXPECT_EQ(logs.texts(spdlog::level::debug).front(),
              "remove_verified: " + (d / "gone.txt").string() + " (network: false)");

    testing::write_file(d / "stays.txt", "x");
    // The hook reports success and leaves the file alone. The removal must look for itself, and it
    // answers with a result whose success is false, not with an error.
    sys.on_remove = [](const std::filesystem::path&) { return 0; };
    auto still = remove_verified(d / "stays.txt", state_of(d / "stays.txt"), cfg, env());
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->success);
    EXPECT_EQ(still->message, "Remove operation reported success but file still exists: " + (d / "stays.txt").string());
}

// The name of the copied file given to another file, or the file changed, after the copy: nothing is
// removed, and the removal fails with what happened.
TEST_F(CopyRemove, RemoveKeepsAFileThatIsNotTheCopiedOne) {
    // The field kept is what reading the path must still give after the refused removal.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"ReplacedByANewerFile",
         [](const std::filesystem::path& p) {
             // The new file is written under another name and renamed over the old one, so the
             // path leads to a different file and not to the old one with new content.
             testing::write_file(p.string() + ".new", "NEWER");
             std::filesystem::rename(p.string() + ".new", p);
         },
         "NEWER"},
        {"WrittenInPlace", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << " and more"; },
         "copied and more"},
        {"ReplacedByALink",
         [](const std::filesystem::path& p) {
             // The link leads to the very file that was copied. A check that followed it would
             // find that file and take the link for it, and the removal would then delete the
             // link.
             std::filesystem::rename(p, p.string() + ".moved");
             std::filesystem::create_symlink(p.string() + ".moved", p);
         },
         "copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = d / (std::string(c.name) + ".txt");
        testing::write_file(file, "copied");
        // Taken before the change, as the copy would have done. Taken afterwards it would describe
        // the changed file, and the removal would go ahead.
        const CopiedState copied = state_of(file);
        c.change(file);
        auto r = remove_verified(file, copied, cfg, env());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), AppError::file_system("Failed to remove " + file.string() +
                                                   ": File was changed or replaced after it was copied"));
        // For the link case this reads through the link, so it shows that both the link and the
        // moved file are still there.
        EXPECT_EQ(testing::read_file(file), c.kept);
    }
}

TEST_F(CopyRemove, CopyRetriesCountAndUnverifiedDestination) {
    testing::write_file(d / "src.bin", "x");
    int calls = 0;
    sys.on_copy = [&](const std::filesystem::path& a, const std::filesystem::path& b) {
        // Only the first call fails. The second reaches the real copy, which gives exactly one
        // retry and lets the destination be verified.
        if (++calls == 1) return EBUSY;
        return FsSystem().copy_file_exclusive(a, b);
    };
    auto r = copy_verified(d / "src.bin", d / "dst.bin", cfg, env());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->retry_count, 1u);
    EXPECT_EQ(clock.pauses().front(), std::chrono::milliseconds(500));  // EBUSY counts as a busy file

    // Nothing is created although the copy returns 0. The outcome is marked as uncertain and not
    // as an error, so a caller that tests only whether a result came back would miss it.
    sys.on_copy = [](const std::filesystem::path&, const std::filesystem::path&) { return 0; };
    auto unseen = copy_verified(d / "src.bin", d / "never.bin", cfg, env());
    ASSERT_TRUE(unseen);
    EXPECT_FALSE(unseen->success);
    EXPECT_TRUE(unseen->verification_uncertain);
    EXPECT_EQ(unseen->message,
              "Copy operation reported success but destination not verified: " + (d / "never.bin").string());
}

// Three missing levels are made in one call. Below a plain file no folder can exist, so that case
// is an error, and only the start of its message is compared because the rest is the system's own
// reason.
TEST_F(CopyRemove, CreateDirAllVerified) {
    auto r = create_dir_all_verified(d / "a" / "b" / "c", cfg, env());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->success);
    EXPECT_TRUE(std::filesystem::is_directory(d / "a" / "b" / "c"));
    EXPECT_TRUE(create_dir_all_verified(d / "a", cfg, env())->success);  // an existing folder is no failure
    testing::write_file(d / "file", "x");
    auto bad = create_dir_all_verified(d / "file" / "sub", cfg, env());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(
        bad.error().message().starts_with("Failed to create directory " + (d / "file" / "sub").string() + ": "));
}

// The source alone lies in the marked folder, and that is enough to flag the copy although its
// destination is local. With detection turned off the same source is treated as local.
TEST_F(CopyRemove, NetworkFlagFromTheCloudFolderMarker) {
    testing::write_file(d / "Dropbox" / "src.txt", "x");
    auto r = copy_verified(d / "Dropbox" / "src.txt", d / "dst.txt", cfg, env());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_network_path);
    FsOperationConfig off;
    off.detect_network_paths = false;
    auto local = copy_verified(d / "Dropbox" / "src.txt", d / "dst2.txt", off, env());
    EXPECT_FALSE(local->is_network_path);
}

}  // namespace
}  // namespace ondrel
