/*
 * Checks how paths are told to be on a network or in a cloud folder, and the two waits that file
 * operations use: for a cloud placeholder to be filled, and for other holders of a file to let go.
 * Most of the waits run on a fake clock with a scripted file system, whose answers depend on the
 * time that the waiting code itself has let pass, so a timeout of five seconds costs no real time.
 * The last two tests use real files instead, one for the probe alone and one for the whole wait.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "services/fs/cloud_sync.hpp"
#include "services/fs/exclusive_access.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_fs_system.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using std::chrono::milliseconds;

TEST(IsNetworkPath, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\\\\server\\share\\a.pdf", true},
        {"//server/share/a.pdf", true},
        {"\\\\?\\C:\\a.pdf", true},
        {"E:\\a.pdf", true},
        {"e:\\a.pdf", true},
        {"Z:\\a.pdf", true},
        {"C:\\a.pdf", false},
        {"D:\\a.pdf", false},
        {"C:\\Users\\x\\OneDrive\\a.pdf", true},
        {"C:\\Users\\x\\OneDrive - Firm\\a.pdf", true},
        {"C:\\Users\\x\\OneDriveBackup\\a.pdf", true},
        {"C:\\Users\\x\\onedrive\\a.pdf", false},
        {"C:\\Users\\x\\Google Drive\\a.pdf", true},
        {"C:\\GoogleDriveFS\\a.pdf", true},
        {"/home/u/Dropbox/a.pdf", true},
        {"/home/u/dropbox/a.pdf", false},
        {"/home/u/xDropbox/a.pdf", false},
        {"/home/u/xDropbox/Dropbox/a.pdf", true},
        {"/Dropbox", true},
        {"/home/u/Docs/a.pdf", false},
        {"/", false},
        {"Dropbox/a.pdf", false},
        {"docs/GoogleDrive", true},
    };
    for (const auto& [p, net] : cases) EXPECT_EQ(is_network_path(p), net) << p;
}

// Each test makes its own, so time starts afresh and no scripted answer carries over. The code
// under test pauses on this clock, and the tests read those pauses back from it.
struct Env {
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    FsEnv env() { return FsEnv(clock, sys); }
};

TEST(PlaceholderHydration, WaitsOnlyForNetworkPlaceholders) {
    testing::LogCapture logs;
    Env e;
    e.sys.on_exists = [](const std::filesystem::path&) { return true; };
    const auto start = e.clock.now();
    // The file counts as a placeholder until 450 ms have passed on the fake clock. Only the pauses
    // of the wait move that clock, so a loop that polled without pausing would never end.
    e.sys.on_placeholder_attributes = [&](const std::filesystem::path&) -> std::optional<std::uint32_t> {
        return e.clock.now() - start >= milliseconds(450) ? 0x20u : 0x00401020u;
    };
    // With the file system itself reported as local, the path's text alone separates the two calls
    // below.
    e.sys.on_network_filesystem_fn = [](const std::filesystem::path&) { return false; };
    // A local placeholder passes at once.
    EXPECT_TRUE(wait_for_placeholder_hydration("/local/a.pdf", FsOperationConfig{}, e.env()));
    EXPECT_TRUE(e.clock.pauses().empty());
    // A network one is polled every 200 ms.
    EXPECT_TRUE(wait_for_placeholder_hydration("/home/u/Dropbox/a.pdf", FsOperationConfig{}, e.env()));
    // The polls fall at 0, 200, 400 and 600 ms. The one at 400 still sees a placeholder and the
    // one at 600 does not, which makes three pauses.
    EXPECT_EQ(e.clock.pauses(), (std::vector<milliseconds>{milliseconds(200), milliseconds(200), milliseconds(200)}));
    // Being the first debug line captured, it also shows that the local path logged nothing at
    // that level before it.
    EXPECT_EQ(logs.texts(spdlog::level::debug).front(),
              "Cloud placeholder detected for /home/u/Dropbox/a.pdf (attrs: 0x00401020)");
}

TEST(PlaceholderHydration, NeverHydratingTimesOut) {
    Env e;
    e.sys.on_exists = [](const std::filesystem::path&) { return true; };
    e.sys.on_placeholder_attributes = [](const std::filesystem::path&) -> std::optional<std::uint32_t> {
        return 0x1000u;
    };
    const auto start = e.clock.now();
    auto r = wait_for_placeholder_hydration("//server/a.pdf", FsOperationConfig{}, e.env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::file_system("Timed out waiting for cloud placeholder to hydrate: //server/a.pdf"));
    // At 200 ms a poll this is 26 pauses, one more than the 25 of the exclusive-access wait below
    // under the same default timings. A change to how the limit is compared would show here.
    EXPECT_EQ(e.clock.now() - start, milliseconds(5200));
    // A file that does not exist has nothing to wait for and counts as success, so a caller learns
    // of its absence from a later step and not from this one.
    Env missing;
    missing.sys.on_exists = [](const std::filesystem::path&) { return false; };
    EXPECT_TRUE(wait_for_placeholder_hydration("//server/a.pdf", FsOperationConfig{}, missing.env()));
}

TEST(ExclusiveAccess, HeldBrieflyThenAcquired) {
    testing::LogCapture logs;
    Env e;
    e.sys.on_exists = [](const std::filesystem::path&) { return true; };
    const auto start = e.clock.now();
    // Held at 0 and 200 ms, free at the probe at 400. The log therefore reports 400 ms, the time
    // at which the wait noticed, and not the 300 at which the file came free.
    e.sys.on_probe_exclusive = [&](const std::filesystem::path&) {
        return e.clock.now() - start >= milliseconds(300) ? ExclusiveProbe::Free : ExclusiveProbe::Held;
    };
    EXPECT_TRUE(acquire_exclusive_access("/f.pdf", FsOperationConfig{}, e.env()));
    EXPECT_EQ(e.clock.pauses(), (std::vector<milliseconds>{milliseconds(200), milliseconds(200)}));
    EXPECT_EQ(logs.texts(spdlog::level::debug),
              (std::vector<std::string>{"File locked by another process, retrying in 200ms: /f.pdf",
                                        "File locked by another process, retrying in 200ms: /f.pdf"}));
    EXPECT_EQ(logs.texts(spdlog::level::info),
              (std::vector<std::string>{"Acquired exclusive access to /f.pdf after 400ms"}));
}

// Both modes wait the full 25 pauses of 200 ms and log the same timeout. Strict mode then returns
// it as an error, while lenient mode returns success with a second warning, so there a true result
// does not prove that access was exclusive.
TEST(ExclusiveAccess, HeldForeverStrictAndLenient) {
    const std::string timeout =
        "Timed out waiting for exclusive access to /f.pdf after 5000ms \u2014 another process may be holding a handle";
    for (const bool strict : {true, false}) {
        testing::LogCapture logs;
        Env e;
        e.sys.on_exists = [](const std::filesystem::path&) { return true; };
        e.sys.on_probe_exclusive = [](const std::filesystem::path&) { return ExclusiveProbe::Held; };
        FsOperationConfig cfg;
        cfg.strict_exclusive_access = strict;
        auto r = acquire_exclusive_access("/f.pdf", cfg, e.env());
        EXPECT_EQ(e.clock.pauses().size(), 25u);
        if (strict) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), AppError::file_system("Exclusive access not acquired before timeout: " + timeout));
            EXPECT_EQ(logs.texts(spdlog::level::warn), (std::vector<std::string>{timeout}));
        } else {
            EXPECT_TRUE(r);
            EXPECT_EQ(logs.texts(spdlog::level::warn),
                      (std::vector<std::string>{timeout, "Proceeding despite exclusive-access timeout: " + timeout}));
        }
    }
}

TEST(ExclusiveAccess, RealLeaseProbe) {
    testing::TempDir tmp;
    const auto file = tmp / "held.pdf";
    testing::write_file(file, "x");
    EXPECT_EQ(default_fs_system().probe_exclusive(file), ExclusiveProbe::Free);
    // Nothing is left held: another process opens it for writing at once (a write lease still in place
    // would make a non-blocking open fail with EWOULDBLOCK).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit so that it neither runs the rest of the test nor destroys the
    // parent's temporary folder. Its exit status is 0 or the errno of the failed open, which the
    // parent prints.
    if (child == 0) _exit(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) >= 0 ? 0 : errno);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // A descriptor open for reading, even in this same process, is enough for Held: Linux grants a
    // write lease only while nothing else has the file open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(default_fs_system().probe_exclusive(file), ExclusiveProbe::Held);
    ::close(fd);
    EXPECT_EQ(default_fs_system().probe_exclusive(file), ExclusiveProbe::Free);
    // A folder and a missing file answer Other, which keeps "cannot be probed" apart from "in
    // use".
    EXPECT_EQ(default_fs_system().probe_exclusive(tmp.path()), ExclusiveProbe::Other);
    EXPECT_EQ(default_fs_system().probe_exclusive(tmp / "missing"), ExclusiveProbe::Other);
}

TEST(ExclusiveAccess, FileHeldByAnotherThreadIsWaitedForInRealTime) {
    testing::LogCapture logs;
    testing::TempDir tmp;
    const auto file = tmp / "held.pdf";
    testing::write_file(file, "x");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::thread holder([fd] {
        std::this_thread::sleep_for(milliseconds(300));
        ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(acquire_exclusive_access(file, FsOperationConfig{}, FsEnv(SystemClock::instance())));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the assertions, since an ASSERT that fails returns from the test, and
    // destroying a thread that is still joinable ends the program.
    holder.join();
    EXPECT_GE(waited, milliseconds(300));
    // The upper bound lies below the 5000 ms timeout, so the success above cannot be a lenient one
    // given after waiting in vain.
    EXPECT_LT(waited, milliseconds(3000));
    EXPECT_GE(logs.texts(spdlog::level::debug).size(), 1u);
    ASSERT_EQ(logs.texts(spdlog::level::info).size(), 1u);
    // Only the start is compared, as the measured time at the end of the line varies from run to
    // run.
    EXPECT_TRUE(logs.texts(spdlog::level::info)[0].starts_with("Acquired exclusive access to " + file.string()));
}

}  // namespace
}  // namespace ondrel
