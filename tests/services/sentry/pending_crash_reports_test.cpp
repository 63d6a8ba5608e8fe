/*
 * Exercises the way from crash files on disk to sent events. crash_report_event turns one parsed
 * report into an event or into nothing; send_pending_crash_reports goes through a folder, hands
 * the events to a client, deletes the crash files and counts what it sent and dropped. The folder
 * tests work in a temporary directory of their own.
 */
#include "services/sentry/pending_crash_reports.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sentry_recorder.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sentry {
namespace {

namespace fs = std::filesystem;
using testing::RecordingClient;

// The frames are listed innermost first: the crash is in libjavascriptcoregtk, and ondrel is the
// outermost caller. The middle frame has an empty name, to cover an address without a module.
constexpr const char* kSignalReport = R"({"release":"ondrel-desktop@1.0.9","timestamp":1765880000,"signal":11,
    "name":"SIGSEGV","description":"Segmentation fault","code":1,"address":"0x18",
    "frames":[{"address":"0x7f0000001234","name":"libjavascriptcoregtk-4.1.so.0+0x1234"},
              {"address":"0x7f0000005678","name":""},
              {"address":"0x55000000abcd","name":"ondrel+0xabcd"}]})";

TEST(PendingCrashReports, ASignalReportBecomesAFatalEventOfTheReleaseThatCrashed) {
    const auto event = crash_report_event(Json::parse(kSignalReport));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["level"], "fatal");
    EXPECT_EQ((*event)["release"], "ondrel-desktop@1.0.9");
    EXPECT_EQ((*event)["timestamp"], 1765880000);
    const Json& exception = (*event)["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["value"], "Segmentation fault at address 0x18");
    EXPECT_EQ(exception["mechanism"]["type"], "signalhandler");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"], Json({{"number", 11}, {"name", "SIGSEGV"}, {"code", 1}}));
    // Outermost call first, the crashing frame last; a frame without a module keeps its address only.
    const Json& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), 3u);
    // The package is the part of the name before the plus sign, so "ondrel+0xabcd" gives "ondrel",
    // while function keeps the whole name.
    EXPECT_EQ(frames[0],
              Json({{"instruction_addr", "0x55000000abcd"}, {"package", "ondrel"}, {"function", "ondrel+0xabcd"}}));
    EXPECT_EQ(frames[1], Json({{"instruction_addr", "0x7f0000005678"}}));
    EXPECT_EQ(frames[2]["package"], "libjavascriptcoregtk-4.1.so.0");
}

TEST(PendingCrashReports, ReportsThatAreNotCrashReportsGiveNoEvent) {
    // The third text has a release and frames but nothing that says what crashed, so an object
    // that looks nearly right is refused too.
    for (const char* text : {R"([])", R"({})", R"({"release":"x","frames":[]})", R"("SIGSEGV")"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(crash_report_event(Json::parse(text)));
    }
}

TEST(PendingCrashReports, EachKeptReportIsSentThroughTheEventScrubberAndRemoved) {
    testing::TempDir dir;
    testing::write_file(dir / "crash-1765880000-41.json", kSignalReport);
    // A report with type and value in place of the signal fields takes the other form, whose
    // mechanism is "panic" rather than "signalhandler".
    testing::write_file(dir / "crash-1765880001-42.json",
                        R"({"release":"ondrel-desktop@1.1.0","timestamp":1765880001,"type":"std::runtime_error",
                            "value":"cannot read /home/jane/Clients/Smith/w2.pdf","frames":[]})");
    RecordingClient rc;
    const auto outcome = send_pending_crash_reports(rc.client(), dir.path());
    EXPECT_EQ(outcome.sent, 2);
    EXPECT_EQ(outcome.dropped, 0);
    // Flush before reading the recorder, so that an event still on its way is not missed.
    ASSERT_TRUE(rc.client().flush(std::chrono::seconds(5)));
    const auto events = rc.events();
    // The events are expected in the order of the file names. Directory iteration has no specified
    // order, so the sender must not rely on it.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "SIGSEGV");
    EXPECT_EQ(events[1]["exception"]["values"][0]["type"], "std::runtime_error");
    // The folder of the client's document does not leave the machine.
    EXPECT_EQ(events[1]["exception"]["values"][0]["value"], "cannot read w2.pdf");
    EXPECT_EQ(events[1]["exception"]["values"][0]["mechanism"]["type"], "panic");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PendingCrashReports, UnreadableAndHalfWrittenReportsAreRemovedUnsentAndOtherFilesStay) {
    testing::TempDir dir;
    testing::write_file(dir / "crash-1-1.json", "{not json");
    // This file is 300 KiB of spaces and two more bytes. Its text is valid JSON, but an empty
    // object gives no event either.
    testing::write_file(dir / "crash-2-2.json", std::string(300 * 1024, ' ') + "{}");
    testing::write_file(dir / "crash-3-3.json", std::string(5000, '[') + std::string(5000, ']'));
    // The .part file is deleted but not counted, which is why dropped is 3 although four crash
    // files disappear.
    testing::write_file(dir / "crash-4-4.json.part", R"({"signal":11)");
    testing::write_file(dir / "notes.txt", "kept");
    RecordingClient rc;
    const auto outcome = send_pending_crash_reports(rc.client(), dir.path());
    EXPECT_EQ(outcome.sent, 0);
    EXPECT_EQ(outcome.dropped, 3);
    ASSERT_TRUE(rc.client().flush(std::chrono::seconds(5)));
    EXPECT_TRUE(rc.events().empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST(PendingCrashReports, WithCrashReportingOffReportsAreDroppedAndNothingIsSent) {
    testing::TempDir dir;
    testing::write_file(dir / "crash-1765880000-41.json", kSignalReport);
    // Empty options and no transport make a client that sends nothing. The report is deleted all
    // the same, so it cannot go out later when reporting is switched on.
    Client inactive({}, nullptr);
    const auto outcome = send_pending_crash_reports(inactive, dir.path());
    EXPECT_EQ(outcome.sent, 0);
    EXPECT_EQ(outcome.dropped, 1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PendingCrashReports, AMissingFolderHoldsNoReport) {
    testing::TempDir dir;
    RecordingClient rc;
    // The temporary directory exists but its child "absent" does not; the call has to return
    // normally with both counts at zero.
    const auto outcome = send_pending_crash_reports(rc.client(), dir / "absent");
    EXPECT_EQ(outcome.sent + outcome.dropped, 0);
}

}  // namespace
}  // namespace ondrel::sentry
