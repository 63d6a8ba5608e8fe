/*
 * Lets forked children die by fatal signals or by termination and checks in the parent what they
 * left on disk: one log line and one JSON report. A child first resets the handlers, then installs
 * the record, then brings about its own end; the parent sees how it ended and reads the files.
 * Child and parent share nothing but the fixture's folder, so whatever the parent is to know must
 * be in a file or in the exit status. Other cases cover a report folder that cannot be made, a
 * handler that was there earlier, and a process without the record.
 */
#include "platform/os/fatal_record.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The error code keeps a missing folder from throwing: the list is then empty, and the caller's
// count check reports it.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    return out;
}

// The recording happens in a forked child that the signal ends; the parent reads what it left.
class FatalRecordDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // In the fast style the child goes on from the fork and runs just the given statement, so
        // it writes into the same dir_ that the parent reads.
        GTEST_FLAG_SET(death_test_style, "fast");
        // Only the log folder is made here. crash-reports is left out, so a report found there
        // also shows that the recording code makes its own folder.
        fs::create_directories(dir_.path() / "logs");
    }

    // In the child: the handlers a sanitizer runtime installed are put aside, so what the record hands the
    // signal back to is the default action.
    static void default_handlers() {
        // Must run before install_fatal_signal_record, whose handlers it would otherwise remove.
        // As it runs in the child, the parent keeps its own handlers.
        for (const int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) ::signal(s, SIG_DFL);
    }
    FatalRecordTargets targets() const {
        return {dir_ / "logs" / "ondrel.log", dir_ / "crash-reports", "ondrel-desktop@1.1.0", STDERR_FILENO};
    }
    std::string log_text() const {
        std::error_code ec;
        // A log that was never written reads as empty text, so a missing line fails the caller's
        // check instead of the read.
        return fs::exists(dir_ / "logs" / "ondrel.log", ec) ? testing::read_file(dir_ / "logs" / "ondrel.log") : "";
    }
    Json only_report() const {
        const auto files = files_in(dir_ / "crash-reports");
        EXPECT_EQ(files.size(), 1u);
        // EXPECT_EQ does not stop the function, so this keeps files[0] from being read when the
        // folder is empty.
        if (files.size() != 1) return {};
        EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(crash-\d+-\d+\.json)"))) << files[0];
        return Json::parse(testing::read_file(files[0]));
    }

    testing::TempDir dir_;
};

struct SignalCase {
    const char* what;
    int signal;
    const char* name;
    const char* description;
    int code;  // what the kernel tells of the signal's origin (si_code): a fault's kind, or who sent it
    // Called in the child as its last step; it has to end the process by the signal of its row.
    void (*end)();
};

// A write to a page that may not be written: a real fault, and no undefined behaviour for a sanitizer to stop.
void write_to_a_protected_page() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}
// kill marks a signal SI_USER whoever sends it, so one sent to itself looks to the handler like
// one from another process. raise and abort give SI_TKILL instead.
void send_segv_to_self() { ::kill(::getpid(), SIGSEGV); }
void abort_now() { std::abort(); }
void raise_bus_error() { ::raise(SIGBUS); }

// Covers a real fault as well as signals that were only sent, since the two reach the handler with
// different codes.
TEST_F(FatalRecordDeathTest, EachFatalSignalLeavesOneLogLineAndOneReportAndStillEndsTheProcess) {
    const SignalCase cases[] = {
        {"a write to a protected page", SIGSEGV, "SIGSEGV", "Segmentation fault", SEGV_ACCERR,
         write_to_a_protected_page},
        {"SIGSEGV sent by another process", SIGSEGV, "SIGSEGV", "Segmentation fault", SI_USER, send_segv_to_self},
        {"abort", SIGABRT, "SIGABRT", "Aborted", SI_TKILL, abort_now},
        {"a raised SIGBUS", SIGBUS, "SIGBUS", "Bus error", SI_TKILL, raise_bus_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one fixture folder; without clearing it, the second row would find two
        // log lines and two reports.
        fs::remove_all(dir_.path() / "crash-reports");
        fs::remove_all(dir_.path() / "logs");
        fs::create_directories(dir_.path() / "logs");
        // Being killed by the very signal, and not exiting with a code, shows that the handler
        // passed the signal on after recording it.
        EXPECT_EXIT(
            {
                default_handlers();
                install_fatal_signal_record(targets());
                c.end();
            },
            ::testing::KilledBySignal(c.signal), "");
        const std::string log = log_text();
        // One line, in the log's own format, naming the signal, the release and frames without directories.
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(std::regex_search(
            log, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[ondrel\] \[critical\] fatal signal )")))
            << log;
        // For the abort row on Linux, where SI_TKILL is -6, the text looked for is "SIGABRT
        // (Aborted, code -6,".
        EXPECT_NE(log.find(std::string(c.name) + " (" + c.description + ", code " + std::to_string(c.code) + ","),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(" in ondrel-desktop@1.1.0; frames: "), std::string::npos) << log;
        // A frame is given as the program's file name and a hexadecimal offset, without its
        // directory.
        EXPECT_NE(log.find("test_platform_os+0x"), std::string::npos) << log;
        // No slash anywhere in the line, so neither the frames nor the rest of the message may
        // carry a path.
        EXPECT_EQ(log.find('/'), std::string::npos) << log;
        EXPECT_NE(log.find("the crash report is sent at the next start"), std::string::npos) << log;

        const Json report = only_report();
        EXPECT_EQ(report["signal"], c.signal);
        EXPECT_EQ(report["name"], c.name);
        EXPECT_EQ(report["code"], c.code);
        EXPECT_EQ(report["release"], "ondrel-desktop@1.1.0");
        ASSERT_TRUE(report["frames"].is_array());
        ASSERT_FALSE(report["frames"].empty());
        // Any frame will do here: with abort or raise the innermost frames can lie in the C
        // library, ahead of this program's own.
        bool names_this_program = false;
        for (const auto& f : report["frames"]) {
            EXPECT_TRUE(f["address"].get<std::string>().starts_with("0x"));
            if (f["name"].get<std::string>().starts_with("test_platform_os+0x")) names_this_program = true;
        }
        EXPECT_TRUE(names_this_program) << report.dump();
    }
}

// The child writes the page's address to a file before it faults, because the parent cannot see
// the child's mapping.
TEST_F(FatalRecordDeathTest, AFaultNamesItsAddressAndStartsTheFramesAtTheFaultingFunction) {
    EXPECT_EXIT(
        {
            default_handlers();
            install_fatal_signal_record(targets());
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            char address[32];
            std::snprintf(address, sizeof address, "%p", page);
            testing::write_file(dir_ / "address", address);
            *static_cast<volatile int*>(page) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const Json report = only_report();
    // The report must give the address in the same form as %p prints it, since the two are
    // compared as text.
    EXPECT_EQ(report["address"], testing::read_file(dir_ / "address"));
    EXPECT_GT(report["code"].get<int>(), 0);  // a fault of the kernel's, not a sent signal
    // The handler's own frames are left out: the first frame is in this program, where the write was.
    ASSERT_FALSE(report["frames"].empty());
    EXPECT_TRUE(report["frames"][0]["name"].get<std::string>().starts_with("test_platform_os+0x")) << report.dump();
}

// The child exits with 3 if no report was kept, which fails the check for SIGABRT. Otherwise it
// aborts, and the handler for that signal must see that the end is already recorded.
TEST_F(FatalRecordDeathTest, TerminationIsRecordedOnceAndTheAbortAfterItAddsNothing) {
    EXPECT_EXIT(
        {
            default_handlers();
            install_fatal_signal_record(targets());
            const auto kept = record_fatal_termination("std::runtime_error", "boom in x.pdf\nsecond line");
            if (kept.empty() || !fs::exists(kept)) ::_exit(3);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    const std::string log = log_text();
    // The message holds a line break, yet the log must stay at one line: the break becomes a space
    // there, while the JSON report keeps the text unchanged.
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("[critical] terminate: std::runtime_error: boom in x.pdf second line in ondrel-desktop@1.1.0"),
              std::string::npos)
        << log;
    const Json report = only_report();
    EXPECT_EQ(report["type"], "std::runtime_error");
    EXPECT_EQ(report["value"], "boom in x.pdf\nsecond line");
    // only_report has already required a single file; the absent key shows that the SIGABRT did
    // not write over it with a report of its own.
    EXPECT_FALSE(report.contains("signal"));
}

TEST_F(FatalRecordDeathTest, WithoutAReportFolderTheLineSaysSoAndTheSignalStillEndsTheProcess) {
    // A plain file stands where the report folder's parent should be, so the folder cannot be
    // made, whatever rights the test runs with.
    testing::write_file(dir_ / "not-a-folder", "x");
    EXPECT_EXIT(
        {
            default_handlers();
            auto t = targets();
            t.report_dir = dir_ / "not-a-folder" / "crash-reports";
            install_fatal_signal_record(t);
            send_segv_to_self();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The log line is still written, so a lost report is told and does not pass in silence.
    EXPECT_NE(log_text().find("no crash report could be kept"), std::string::npos) << log_text();
}

// The handler that was there before (a runtime's own, a sanitizer's) still gets the signal after the record.
TEST_F(FatalRecordDeathTest, TheHandlerInstalledBeforeStillRunsAfterTheRecord) {
    EXPECT_EXIT(
        {
            struct sigaction earlier {};
            earlier.sa_handler = [](int) { ::_exit(7); };
            sigemptyset(&earlier.sa_mask);
            ::sigaction(SIGSEGV, &earlier, nullptr);
            install_fatal_signal_record(targets());
            write_to_a_protected_page();
        },
        ::testing::ExitedWithCode(7), "");
    // Exit code 7 can only come from the earlier handler, and that one ends the process at once,
    // so this line must have been written before the signal was passed on.
    EXPECT_NE(log_text().find("fatal signal SIGSEGV"), std::string::npos) << log_text();
}

// Runs in the test process itself. The other tests install the record only in their children, so
// here it is still absent and both calls give an empty path.
TEST(FatalRecord, NotInstalledNothingIsRecorded) {
    EXPECT_TRUE(record_fatal_termination("std::logic_error", "x").empty());
    EXPECT_TRUE(fatal_report_dir().empty());
}

}  // namespace
}  // namespace ondrel
