// Calls from a page are decided before anything else runs: through the real executable.

#include "app/bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Well-formed calendar text, passed only in calls that must be refused, so the expected error is
// about permission and not about the content.
constexpr const char* kEvent = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR";

// Both commands are open to the main window, so the window label is what gets them refused.
// Passing its own label as an argument does not help the export window in the second call.
TEST(Bridge, ExportWindowCannotCallAnOwnCommand) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}}, "pdf-export-1765769400123");
    EXPECT_FALSE(a["ok"].get<bool>());
    EXPECT_EQ(a["error"], "Command write_calendar_event_temp_file not allowed by ACL");
    const auto b =
        s.call("prepare_pdf_output_path", {{"label", "pdf-export-1"}, {"suggestedFilename", "a.pdf"}}, "pdf-export-1");
    EXPECT_EQ(b["error"], "Command prepare_pdf_output_path not allowed by ACL");
    // The body never ran: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(s.tmp_dir() / "ondrel-calendar-events"));
    // Refused calls must not disturb the session, which still has to finish with 0.
    EXPECT_EQ(s.finish(), 0);
}

// An unserved command, a wrongly capitalised one, a denied one and one called from the wrong
// window all get the same wording. A page therefore cannot tell from the answer whether a name
// exists.
TEST(Bridge, RefusalsComeBeforeTheNameLookup) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    EXPECT_EQ(s.call("list_directory", {{"path", "/"}})["error"], "Command list_directory not allowed by ACL");
    EXPECT_EQ(s.call("Write_calendar_event_temp_file", {})["error"],
              "Command Write_calendar_event_temp_file not allowed by ACL");
    // The key is repeated whole, with its plugin prefix and the bar.
    EXPECT_EQ(s.call("plugin:opener|open_path", {{"path", "/etc"}})["error"],
              "Command plugin:opener|open_path not allowed by ACL");
    EXPECT_EQ(s.call("plugin:log|log", {{"message", "x"}})["error"], "Command plugin:log|log not allowed by ACL");
    EXPECT_EQ(s.call("plugin:store|get", {{"rid", 1}, {"key", "k"}}, "pdf-export-1")["error"],
              "Command plugin:store|get not allowed by ACL");
    // Labels are compared in full: "main2" gains nothing from starting with "main".
    EXPECT_EQ(s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}}, "main2")["error"],
              "Command write_calendar_event_temp_file not allowed by ACL");
    EXPECT_EQ(s.finish(), 0);
}

// Here the requests carry an explicit origin. The second and third differ only in that origin, and
// only the second is accepted.
TEST(Bridge, OriginOfThePageDecidesToo) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto remote = s.request(
        {{"cmd", "plugin:store|load"}, {"args", {{"path", "auth.bin"}}}, {"origin", "https://evil.example/"}});
    EXPECT_EQ(remote["error"], "Command plugin:store|load not allowed by ACL");
    const auto export_page = s.request({{"cmd", "plugin:event|emit"},
                                        {"args", {{"event", "export-ready"}}},
                                        {"window", "pdf-export-1"},
                                        {"origin", "asset://localhost/tmp/pdf-exports/a.html"}});
    // The one call in these tests that must succeed; it shows that the session does answer
    // permitted calls. The dump prints the whole answer if it fails.
    EXPECT_EQ(export_page["ok"], true) << export_page.dump();
    const auto other_host = s.request({{"cmd", "plugin:event|emit"},
                                       {"args", {{"event", "export-ready"}}},
                                       {"window", "pdf-export-1"},
                                       {"origin", "https://asset.localhost.evil.example/a.html"}});
    EXPECT_EQ(other_host["error"], "Command plugin:event|emit not allowed by ACL");
    // The refused store load must not have created its file.
    EXPECT_FALSE(std::filesystem::exists(s.data_home() / "com.ondrel.app" / "auth.bin"));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
