// Calls from a page are decided before anything else runs: through the real executable.

#include "lib/bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Sends commands to a headless session under different window labels and checks the exact refusal
// each one gets. Every test ends with finish() returning 0, which shows that the refusals did not
// end the program with an error. This text has a complete calendar envelope, so a refusal cannot
// be put down to a malformed event.
constexpr const char* kEvent = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR";

TEST(Bridge, ExportWindowCannotCallAnOwnCommand) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}}, "pdf-export-1765769400123");
    EXPECT_FALSE(a["ok"].get<bool>());
    EXPECT_EQ(a["error"], "Command write_calendar_event_temp_file not allowed by ACL");
    // The label in the arguments is the caller's own, and the call is refused all the same.
    const auto b = s.call("prepare_pdf_output_path", {{"label", "pdf-export-1"}, {"suggestedFilename", "a.pdf"}},
                          "pdf-export-1");
    EXPECT_EQ(b["error"], "Command prepare_pdf_output_path not allowed by ACL");
    // The body never ran: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(s.tmp_dir() / "ondrel-calendar-events"));
    EXPECT_EQ(s.finish(), 0);
}

TEST(Bridge, RefusalsComeBeforeTheNameLookup) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    EXPECT_EQ(s.call("list_directory", {{"path", "/"}})["error"], "Command list_directory not allowed by ACL");
    // Differs from the command's name only in its first letter: case counts, and the answer is the
    // same ACL refusal, not one about an unknown name.
    EXPECT_EQ(s.call("Write_calendar_event_temp_file", {})["error"],
              "Command Write_calendar_event_temp_file not allowed by ACL");
    EXPECT_EQ(s.call("plugin:opener|open_path", {{"path", "/etc"}})["error"],
              "Command plugin:opener|open_path not allowed by ACL");
    EXPECT_EQ(s.call("plugin:log|log", {{"message", "x"}})["error"], "Command plugin:log|log not allowed by ACL");
    EXPECT_EQ(s.call("plugin:store|get", {{"rid", 1}, {"key", "k"}}, "pdf-export-1")["error"],
              "Command plugin:store|get not allowed by ACL");
    // The label is not matched by its beginning: "main2" gains nothing from starting with "main".
    EXPECT_EQ(s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}}, "main2")["error"],
              "Command write_calendar_event_temp_file not allowed by ACL");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
