/*
 * Moves files, folders and links through trash_verified into a Freedesktop trash that belongs to
 * this test program alone, then replaces the file system calls with scripted ones to reach
 * retries, held files and effects that cannot be confirmed. The private trash has to be in place
 * before anything asks GLib for its folders, so it is set up while the program's globals are
 * initialised. Running through the tests is one rule: an item that cannot be trashed stays where
 * it is and is never deleted instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "services/fs/trash.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// GLib reads HOME and XDG_DATA_HOME once: give this test program a private trash before anything asks.
// HOME goes beside the test folders, as GIO takes the home trash only for files on the home's device.
// The name lives in a plain buffer so the clean-up at exit never meets a destroyed object.
char g_data_home[4096];

// Runs at exit, where an escaping exception would end the program, so the error_code overload is
// used and a failed clean-up is ignored.
void remove_data_home() {
    std::error_code ec;
    std::filesystem::remove_all(g_data_home, ec);
}

std::filesystem::path private_data_home() {
    // The static initialiser runs once, however often the function is called. Later calls return
    // the same folder, so tests can use it to find the trash again.
    static const bool made = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one; otherwise the folder would be made
        // directly under `/`.
        std::snprintf(g_data_home, sizeof g_data_home, "%s/ondrel-trash-test-XXXXXX", tmp && *tmp ? tmp : "/tmp");
        // mkdtemp writes the final name into the buffer. On failure the program stops, because
        // going on would send the test files to the user's own trash.
        if (mkdtemp(g_data_home) == nullptr) std::abort();
        ::setenv("HOME", g_data_home, 1);
        ::setenv("XDG_DATA_HOME", g_data_home, 1);
        // Registered after mkdtemp has succeeded, so the clean-up is only ever given a folder made
        // here.
        std::atexit(remove_data_home);
        return true;
    }();
    (void)made;
    return g_data_home;
}
// Initialising this global is what sets the environment variables ahead of the test bodies; the
// value itself is not used.
[[maybe_unused]] const bool kDataHomeSet = !private_data_home().empty();

// The trash keeps two entries per item: the item under `files` and a text record of the same name
// plus `.trashinfo` under `info`. All tests share one trash, so each has to use its own file name;
// a repeated one would be stored under a changed name and the lookup would find the older item.
std::string read_trashinfo(const std::string& name) {
    return testing::read_file(private_data_home() / "Trash" / "info" / (name + ".trashinfo"));
}

TEST(TrashVerified, FileLandsInTheFreedesktopTrash) {
    testing::LogCapture logs;
    testing::TempDir tmp;
    const auto file = tmp / "trash-me-file.pdf";
    testing::write_file(file, "content");
    testing::FakeClock clock;
    auto r = trash_verified(file, false, FsOperationConfig{}, FsEnv(clock));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (FsOperationResult{true, 0, 0, false, false, std::nullopt}));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(testing::read_file(private_data_home() / "Trash" / "files" / "trash-me-file.pdf"), "content");
    // The record keeps the original path percent-encoded, so this comparison holds as long as the
    // temporary path has no characters that need escaping.
    EXPECT_NE(read_trashinfo("trash-me-file.pdf").find("Path=" + file.string()), std::string::npos);
    EXPECT_EQ(logs.texts(spdlog::level::debug).front(),
              "trash_verified: " + file.string() + " (is_dir: false, network: false)");
    EXPECT_EQ(logs.texts(spdlog::level::debug).back(),
              "Successfully trashed " + file.string() + " (took 0ms, network: false)");
}

TEST(TrashVerified, FolderWithContentsAndNoGuards) {
    testing::TempDir tmp;
    const auto folder = tmp / "trash-me-folder";
    testing::write_file(folder / "inner.txt", "x");
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    int probes = 0;
    sys.on_probe_exclusive = [&](const std::filesystem::path&) {
        ++probes;
        return ExclusiveProbe::Free;
    };
    auto r = trash_verified(folder, true, FsOperationConfig{}, FsEnv(clock, sys));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->success);
    // A folder is trashed without asking for exclusive access. The hook answers Free, so an
    // unwanted probe would not block the call; only the counter shows it.
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(testing::read_file(private_data_home() / "Trash" / "files" / "trash-me-folder" / "inner.txt"), "x");
}

TEST(TrashVerified, ALinkIsTrashedNotItsTarget) {
    testing::TempDir tmp;
    testing::write_file(tmp / "target.txt", "keep");
    std::filesystem::create_symlink(tmp / "target.txt", tmp / "trash-me-link");
    testing::FakeClock clock;
    auto r = trash_verified(tmp / "trash-me-link", false, FsOperationConfig{}, FsEnv(clock));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(testing::read_file(tmp / "target.txt"), "keep");
    // is_symlink looks at the link itself, whereas exists would follow it and answer for the
    // target.
    EXPECT_FALSE(std::filesystem::is_symlink(tmp / "trash-me-link"));
}

TEST(TrashVerified, MissingPathFailsEveryAttemptAndDeletesNothing) {
    testing::TempDir tmp;
    testing::FakeClock clock;
    const auto missing = tmp / "missing.pdf";
    auto r = trash_verified(missing, false, FsOperationConfig{}, FsEnv(clock));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppErrorKind::FileSystem);
    EXPECT_TRUE(r.error().message().starts_with("Failed to move " + missing.string() + " to trash: "));
    // Three pauses show that a missing path goes through all the retries and is not taken for an
    // item already trashed.
    EXPECT_EQ(clock.pauses().size(), 3u);
}

TEST(TrashVerified, UntrashableItemIsNeverDeleted) {
    // tmpfs has no trash of its own: GIO refuses, and the file must still be there.
    std::string tmpl = "/dev/shm/ondrel-trash-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) GTEST_FAIL() << "no /dev/shm";
    const std::filesystem::path dir(tmpl);
    testing::write_file(dir / "stay.pdf", "x");
    testing::FakeClock clock;
    auto r = trash_verified(dir / "stay.pdf", false, FsOperationConfig{}, FsEnv(clock));
    // Noted before the folder is removed, since afterwards the file would be gone in either case.
    const bool still_there = std::filesystem::exists(dir / "stay.pdf");
    std::filesystem::remove_all(dir);
    if (r) {
        // A trash under the mount was usable after all: then the file left through it.
        EXPECT_TRUE(r->success);
    } else {
        EXPECT_TRUE(still_there);
        EXPECT_TRUE(r.error().message().starts_with("Failed to move "));
    }
}

TEST(TrashVerified, ScriptedRetriesAndUnverifiedEffect) {
    testing::LogCapture logs;
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    int calls = 0;
    sys.on_exists = [](const std::filesystem::path&) { return true; };
    sys.on_probe_exclusive = [](const std::filesystem::path&) { return ExclusiveProbe::Free; };
    // The return type is spelled out because the two returns differ in type and the compiler could
    // not deduce one. The first two calls fail and the third succeeds, which gives the retry count
    // of 2 below.
    sys.on_trash = [&](const std::filesystem::path&) -> Result<void> {
        if (++calls <= 2) return fail(AppError::io("busy (os error 16)"));
        return {};
    };
    // The path is still reported after the trash call succeeded, as if something had put it back.
    // That gives a value with `success` false and not an error, since the trash operation itself
    // did not fail.
    sys.on_presence = [](const std::filesystem::path&) { return PresenceAnswer{Presence::Yes, {}}; };
    auto r = trash_verified("/x/restored.pdf", false, FsOperationConfig{}, FsEnv(clock, sys));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->success);
    EXPECT_TRUE(r->verification_uncertain);
    EXPECT_EQ(r->retry_count, 2u);
    EXPECT_EQ(r->message, "Trash operation reported success but path still exists: /x/restored.pdf");
    EXPECT_EQ(r->duration_ms, 1400u);  // two 500 ms pauses, four 100 ms verification pauses
    EXPECT_EQ(logs.texts(spdlog::level::err),
              (std::vector<std::string>{"Trash operation reported success but path still exists: /x/restored.pdf"}));
}

TEST(TrashVerified, StrictGuardTimeoutLeavesTheFile) {
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    bool trashed = false;
    sys.on_exists = [](const std::filesystem::path&) { return true; };
    // The file never becomes free, so the wait can only end by timing out. With strict access set,
    // that timeout is an error and the trash hook is not reached; the flag proves it, as the
    // scripted path has no real file to look at.
    sys.on_probe_exclusive = [](const std::filesystem::path&) { return ExclusiveProbe::Held; };
    sys.on_trash = [&](const std::filesystem::path&) -> Result<void> {
        trashed = true;
        return {};
    };
    FsOperationConfig cfg;
    cfg.strict_exclusive_access = true;
    auto r = trash_verified("/x/held.pdf", false, cfg, FsEnv(clock, sys));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("Exclusive access not acquired before timeout: "));
    EXPECT_FALSE(trashed);
}

}  // namespace
}  // namespace ondrel
