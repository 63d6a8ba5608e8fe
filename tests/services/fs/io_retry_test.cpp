/*
 * Pins down how a failing file operation is repeated: how long the pauses are, which failures
 * count as a sharing violation and what is logged on the way. Failures are scripted and time comes
 * from a fake clock, so pauses can be read back exactly and the durations in the log texts are
 * their sums. Later tests use real files, where a missing path is retried by one routine and not
 * by another, and fix the JSON form of an operation's outcome.
 */
#include <gtest/gtest.h>

#include "services/fs/io_retry.hpp"
#include "support/fake_clock.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using std::chrono::milliseconds;
using Pauses = std::vector<milliseconds>;

TEST(DurationNotation, Table) {
    // From 1000 ms on the value is given in seconds with trailing zeros dropped: 1500 becomes
    // 1.5s, 2001 keeps three decimals and 2000 has none.
    EXPECT_EQ(duration_notation(0), "0ms");
    EXPECT_EQ(duration_notation(100), "100ms");
    EXPECT_EQ(duration_notation(999), "999ms");
    EXPECT_EQ(duration_notation(1000), "1s");
    EXPECT_EQ(duration_notation(1500), "1.5s");
    EXPECT_EQ(duration_notation(1600), "1.6s");
    EXPECT_EQ(duration_notation(1250), "1.25s");
    EXPECT_EQ(duration_notation(2000), "2s");
    EXPECT_EQ(duration_notation(2001), "2.001s");
}

// The kind is checked as well as the text: words that match under file_system do not match under
// path_validation. Matching is case-sensitive, so both upper-case variants fail.
TEST(SharingViolation, OnlyIoAndFileSystemWithExactCase) {
    EXPECT_TRUE(is_sharing_violation(AppError::file_system("x (os error 32)")));
    EXPECT_TRUE(is_sharing_violation(AppError::io("lock (os error 33)")));
    EXPECT_TRUE(is_sharing_violation(
        AppError::io("The process cannot access the file because it is being used by another process.")));
    EXPECT_TRUE(is_sharing_violation(AppError::io("Device or resource busy (os error 16)")));
    EXPECT_FALSE(is_sharing_violation(AppError::path_validation("x (os error 32)")));
    EXPECT_FALSE(is_sharing_violation(AppError::io("BEING USED BY ANOTHER PROCESS")));
    EXPECT_FALSE(is_sharing_violation(AppError::io("OS ERROR 32")));
}

TEST(RetryPause, DoublesToTheCapAndSharingWaitsAtLeast500) {
    FsOperationConfig cfg;
    cfg.retry_max_attempts = 8;
    // n counts from zero and the pause is 100 ms doubled n times, capped at 2000: n = 4 gives
    // 1600, n = 5 would give 3200 and is cut. A sharing violation raises a shorter pause to 500,
    // so 400 becomes 500 and 800 stays.
    const std::vector<std::uint64_t> plain = {100, 200, 400, 800, 1600, 2000, 2000};
    for (std::uint32_t n = 0; n < plain.size(); ++n) EXPECT_EQ(retry_pause_ms(cfg, n, false), plain[n]) << n;
    EXPECT_EQ(retry_pause_ms(cfg, 2, true), 500u);
    EXPECT_EQ(retry_pause_ms(cfg, 3, true), 800u);
}

// Fails as listed and succeeds once the list is used up. i is the zero-based attempt, taken before
// the increment, so a success returns the one-based number of the call: after two failures the
// third call returns 3.
struct Scripted {
    std::vector<std::optional<AppError>> failures;  // per attempt; nullopt = success
    int calls = 0;
    Result<int> operator()() {
        const auto i = static_cast<std::size_t>(calls++);
        if (i < failures.size() && failures[i]) return fail(*failures[i]);
        return calls;
    }
};

TEST(WithIoRetry, SucceedsAtOnceWithoutRecords) {
    testing::LogCapture logs;
    testing::FakeClock clock;
    Scripted op;
    auto r = with_io_retry("copy a -> b", FsOperationConfig{}, FsEnv(clock), op);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->retry_count, 0u);
    EXPECT_EQ(op.calls, 1);
    EXPECT_TRUE(logs.records().empty());
    EXPECT_TRUE(clock.pauses().empty());
}

TEST(WithIoRetry, SharingViolationsPauseHalfASecond) {
    testing::LogCapture logs;
    testing::FakeClock clock;
    const auto busy = AppError::file_system("Failed to rename a to b: busy (os error 32)");
    // Two failures mean three calls and two retries. The plain pauses would be 100 and 200 ms;
    // both are raised to 500, which makes up the 1000 ms in the info record.
    Scripted op{{busy, busy}};
    auto r = with_io_retry("rename a -> b", FsOperationConfig{}, FsEnv(clock), op);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->retry_count, 2u);
    EXPECT_EQ(clock.pauses(), (Pauses{milliseconds(500), milliseconds(500)}));
    EXPECT_EQ(
        logs.texts(spdlog::level::warn),
        (std::vector<std::string>{
            "rename a -> b hit sharing violation (attempt 1) \u2014 likely cloud sync contention: File system error: "
            "Failed to rename a to b: busy (os error 32)",
            "rename a -> b hit sharing violation (attempt 2) \u2014 likely cloud sync contention: File system error: "
            "Failed to rename a to b: busy (os error 32)"}));
    EXPECT_EQ(logs.texts(spdlog::level::debug),
              (std::vector<std::string>{"Retrying rename a -> b in 500ms...", "Retrying rename a -> b in 500ms..."}));
    EXPECT_EQ(logs.texts(spdlog::level::info),
              (std::vector<std::string>{"rename a -> b succeeded after 2 retries (took 1000ms)"}));
}

TEST(WithIoRetry, PersistentFailureGivesUpAfterFourCalls) {
    testing::LogCapture logs;
    testing::FakeClock clock;
    const auto denied = AppError::file_system("Failed to remove x: Permission denied (os error 13)");
    // One failure more than the loop consumes, so stopping at four calls is due to the limit and
    // not to the script. No pause follows the last attempt: four warnings go with three retry
    // records, and 100 + 200 + 400 gives the 700 ms in the error record.
    Scripted op{{denied, denied, denied, denied, denied}};
    auto r = with_io_retry("remove x", FsOperationConfig{}, FsEnv(clock), op);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), denied);
    EXPECT_EQ(op.calls, 4);
    EXPECT_EQ(clock.pauses(), (Pauses{milliseconds(100), milliseconds(200), milliseconds(400)}));
    EXPECT_EQ(logs.texts(spdlog::level::warn).size(), 4u);
    EXPECT_EQ(logs.texts(spdlog::level::warn)[3],
              "remove x failed (attempt 4): File system error: " + denied.message());
    EXPECT_EQ(logs.texts(spdlog::level::debug).size(), 3u);
    EXPECT_EQ(logs.texts(spdlog::level::err),
              (std::vector<std::string>{"remove x failed after 4 attempts (took 700ms): File system error: " +
                                        denied.message()}));
    for (const auto& rec : logs.records()) EXPECT_EQ(rec.target, "fs::io_retry");
}

TEST(WithIoRetry, PathValidationMentioningCode32IsAnOrdinaryFailure) {
    testing::FakeClock clock;
    Scripted op{{AppError::path_validation("os error 32")}};
    auto r = with_io_retry("x", FsOperationConfig{}, FsEnv(clock), op);
    ASSERT_TRUE(r);
    // 100 ms and not 500: the kind keeps the error from counting as a sharing violation, though it
    // is still retried.
    EXPECT_EQ(clock.pauses(), (Pauses{milliseconds(100)}));
}

TEST(ReadRoutines, MissingFilesAndMetadata) {
    testing::LogCapture logs;
    testing::FakeClock clock;
    testing::TempDir tmp;
    const auto missing = tmp / "missing.txt";
    auto r = read_with_retry(missing, FsOperationConfig{}, FsEnv(clock));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              AppError::file_system("Failed to read " + missing.string() + ": No such file or directory (os error 2)"));
    EXPECT_EQ(clock.pauses(), (Pauses{milliseconds(100), milliseconds(200), milliseconds(400)}));

    // The clock is not reset, so the three pauses of the read carry over. The count staying at
    // three is what shows that metadata_with_retry did not wait.
    logs.clear();
    auto m = metadata_with_retry(missing, FsOperationConfig{}, FsEnv(clock));
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), AppError::file_system("Failed to get metadata for " + missing.string() +
                                               ": No such file or directory (os error 2)"));
    EXPECT_EQ(clock.pauses().size(), 3u);  // no retry for a missing path
    EXPECT_TRUE(logs.records().empty());

    // The first file holds valid UTF-8, the second a lone 0xE9 byte that is not. Reading as a
    // string refuses the second, reading raw bytes returns it unchanged.
    testing::write_file(tmp / "ok.txt", "h\xc3\xa9");
    testing::write_file(tmp / "bad.txt", "h\xe9");
    EXPECT_EQ(*read_to_string_with_retry(tmp / "ok.txt", FsOperationConfig{}, FsEnv(clock)), "h\xc3\xa9");
    EXPECT_EQ(read_to_string_with_retry(tmp / "bad.txt", FsOperationConfig{}, FsEnv(clock)).error().kind(),
              AppErrorKind::FileSystem);
    EXPECT_EQ(*read_with_retry(tmp / "bad.txt", FsOperationConfig{}, FsEnv(clock)), "h\xe9");
    EXPECT_TRUE(metadata_with_retry(tmp / "ok.txt", FsOperationConfig{}, FsEnv(clock)));
    auto listing = read_dir_with_retry(tmp.path(), FsOperationConfig{}, FsEnv(clock));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->size(), 2u);
}

TEST(FsOperationResult, JsonKeysInOrder) {
    // The results are compared as whole text, so key order and the absence of spaces count. A
    // message that is not set is written as null, not left out.
    const auto text = [](const FsOperationResult& r) {
        std::string out;
        r.append_json(out, false);
        return out;
    };
    FsOperationResult ok{true, 2, 15, false, false, std::nullopt};
    EXPECT_EQ(
        text(ok),
        R"({"success":true,"retryCount":2,"durationMs":15,"isNetworkPath":false,"verificationUncertain":false,"message":null})");
    FsOperationResult bad{false, 0, 400, true, true, "Trash operation reported success but path still exists: /x"};
    EXPECT_EQ(
        text(bad),
        R"({"success":false,"retryCount":0,"durationMs":400,"isNetworkPath":true,"verificationUncertain":true,"message":"Trash operation reported success but path still exists: /x"})");
}

}  // namespace
}  // namespace ondrel
