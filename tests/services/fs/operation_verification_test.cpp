/*
 * Tests how the presence or absence of a path is confirmed: by checks 100 ms apart, until one
 * confirms it or the attempts or the time run out. Presence is scripted as a function of fake
 * time, so a path can appear in the middle of the polling without real waiting. Whether an absence
 * is polled again depends on the path being on a network and on the configuration.
 */
#include <gtest/gtest.h>

#include "services/fs/operation_verification.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_fs_system.hpp"

namespace ondrel {
namespace {

using std::chrono::milliseconds;
using Pauses = std::vector<milliseconds>;

// Presence that changes with the fake clock's time; each check may cost time itself. The path lies on a
// network file system unless a test says otherwise: only there is an absence polled again.
struct TimedPresence {
    // clock is declared before start, which is initialised from it. The lambdas keep a pointer to
    // this object, so a copy would still report to the original. network is read when a check
    // runs, so a test may change it after construction.
    testing::FakeClock clock;
    testing::ScriptedFsSystem sys;
    Clock::SteadyTime start = clock.now();
    int checks = 0;
    bool network = true;
    TimedPresence(std::function<Presence(std::int64_t ms)> at, std::int64_t check_cost_ms = 0) {
        sys.on_network_filesystem_fn = [this](const std::filesystem::path&) { return network; };
        sys.on_presence = [this, at, check_cost_ms](const std::filesystem::path&) {
            ++checks;
            // The cost is added before the time is taken, so the answer reflects the end of the
            // check.
            clock.advance(milliseconds(check_cost_ms));
            const auto ms = std::chrono::duration_cast<milliseconds>(clock.now() - start).count();
            const auto p = at(ms);
            return PresenceAnswer{p, p == Presence::Error ? "Permission denied (os error 13)" : ""};
        };
    }
    FsEnv env() { return FsEnv(clock, sys); }
};

TEST(VerifyPathExists, PresentAtOnce) {
    testing::LogCapture logs;
    TimedPresence t([](std::int64_t) { return Presence::Yes; });
    EXPECT_TRUE(verify_path_exists("/p", FsOperationConfig{}, t.env()));
    EXPECT_EQ(t.checks, 1);
    EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Verified path exists: /p (attempt 1, took 0ms)"}));
}

TEST(VerifyPathExists, AppearsAfter250ms) {
    testing::LogCapture logs;
    TimedPresence t([](std::int64_t ms) { return ms >= 250 ? Presence::Yes : Presence::No; });
    EXPECT_TRUE(verify_path_exists("/p", FsOperationConfig{}, t.env()));
    // Checks fall at 0, 100, 200 and 300 ms; the path appears at 250, so the fourth sees it.
    EXPECT_EQ(t.checks, 4);
    EXPECT_EQ(t.clock.pauses(), (Pauses{milliseconds(100), milliseconds(100), milliseconds(100)}));
    EXPECT_EQ(logs.texts().back(), "Verified path exists: /p (attempt 4, took 300ms)");
}

TEST(VerifyPathExists, NeverCreatedGivesUpAfterFiveChecks) {
    testing::LogCapture logs;
    TimedPresence t([](std::int64_t) { return Presence::No; });
    EXPECT_FALSE(verify_path_exists("/p", FsOperationConfig{}, t.env()));
    EXPECT_EQ(t.checks, 5);
    EXPECT_EQ(t.clock.pauses().size(), 4u);
    EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Path does not exist after 5 attempts: /p"}));
}

TEST(VerifyPathExists, AbsenceOnALocalFileSystemIsFinalAtTheFirstCheck) {
    testing::LogCapture logs;
    // The path would appear at 250 ms, but on a local file system the first absence is final and
    // nothing waits for it.
    TimedPresence t([](std::int64_t ms) { return ms >= 250 ? Presence::Yes : Presence::No; });
    t.network = false;
    EXPECT_FALSE(verify_path_exists("/p", FsOperationConfig{}, t.env()));
    EXPECT_EQ(t.checks, 1);
    EXPECT_TRUE(t.clock.pauses().empty());

    // Without network detection nothing is known of the file system: the polling stays.
    FsOperationConfig undetected;
    undetected.detect_network_paths = false;
    TimedPresence u([](std::int64_t ms) { return ms >= 250 ? Presence::Yes : Presence::No; });
    u.network = false;
    EXPECT_TRUE(verify_path_exists("/p", undetected, u.env()));
    EXPECT_EQ(u.checks, 4);

    // A path that is a network path by its text is polled whatever its file system.
    TimedPresence unc([](std::int64_t ms) { return ms >= 250 ? Presence::Yes : Presence::No; });
    unc.network = false;
    EXPECT_TRUE(verify_path_exists("//server/share/p", FsOperationConfig{}, unc.env()));
    EXPECT_EQ(unc.checks, 4);
}

TEST(VerifyPathExists, SlowChecksHitTheTimeout) {
    testing::LogCapture logs;
    // Checks end at 2000, 4100 and 6200 ms, with a pause of 100 after each. The third pause brings
    // the clock to 6300, and the timeout ends the loop before a fourth check; the record about
    // used-up attempts is then not logged.
    TimedPresence t([](std::int64_t) { return Presence::No; }, 2000);
    EXPECT_FALSE(verify_path_exists("/p", FsOperationConfig{}, t.env()));
    EXPECT_EQ(t.checks, 3);
    EXPECT_EQ(logs.texts(spdlog::level::warn),
              (std::vector<std::string>{"Verification timeout for path: /p (after 6300ms)"}));
    EXPECT_TRUE(logs.texts(spdlog::level::debug).empty());
}

TEST(VerifyPathNotExists, ErrorsAreLoggedAndNeverConfirm) {
    testing::LogCapture logs;
    // An error does not confirm the absence: it is polled again and leaves a warning per attempt.
    // A false result therefore does not prove that the path exists, whatever the final record
    // says.
    TimedPresence t([](std::int64_t) { return Presence::Error; });
    EXPECT_FALSE(verify_path_not_exists("/p", FsOperationConfig{}, t.env()));
    const auto warns = logs.texts(spdlog::level::warn);
    ASSERT_EQ(warns.size(), 5u);
    EXPECT_EQ(warns[0], "Error checking path non-existence: /p - Permission denied (os error 13) (attempt 1)");
    EXPECT_EQ(warns[4], "Error checking path non-existence: /p - Permission denied (os error 13) (attempt 5)");
    EXPECT_EQ(logs.texts(spdlog::level::debug), (std::vector<std::string>{"Path still exists after 5 attempts: /p"}));
}

TEST(VerifyPathNotExists, DisabledVerificationMakesOneSilentCheck) {
    testing::LogCapture logs;
    FsOperationConfig cfg;
    // This leaves a single check, even on the network path used here. An error makes both
    // functions return false, so one is not the negation of the other.
    cfg.verification_enabled = false;
    TimedPresence err([](std::int64_t) { return Presence::Error; });
    EXPECT_FALSE(verify_path_not_exists("/p", cfg, err.env()));
    EXPECT_FALSE(verify_path_exists("/p", cfg, err.env()));
    TimedPresence gone([](std::int64_t) { return Presence::No; });
    EXPECT_TRUE(verify_path_not_exists("/p", cfg, gone.env()));
    EXPECT_EQ(gone.checks, 1);
    EXPECT_TRUE(logs.records().empty());
}

TEST(VerifyPathExists, ZeroAttemptsChecksNothing) {
    testing::LogCapture logs;
    FsOperationConfig cfg;
    // With no attempt there is no check, so even a present path gives false: the result means not
    // confirmed, not absent.
    cfg.verification_attempts = 0;
    TimedPresence t([](std::int64_t) { return Presence::Yes; });
    EXPECT_FALSE(verify_path_exists("/p", cfg, t.env()));
    EXPECT_EQ(t.checks, 0);
    EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Path does not exist after 0 attempts: /p"}));
}

}  // namespace
}  // namespace ondrel
