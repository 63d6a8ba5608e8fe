/*
 * Checks the rules for calendar payloads and the command that writes one to a temp file and opens
 * it. validate_ics_payload is tried directly on texts at the edges of its rules; the command is
 * then run through a headless session, with a recorder registered as the calendar program, with a
 * payload it must refuse, and with no program at all. The files are looked for in the
 * ondrel-calendar-events folder under the session's temp folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "commands/calendar/ics_payload.hpp"
#include "support/headless_session.hpp"
#include "support/recording_default_app.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Has no line break at the end, so END:VCALENDAR is the very last text. The padding in
// FramingChecks counts back from the end and relies on this.
const std::string kEvent = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR";

TEST(IcsPayload, FramingChecks) {
    const std::string too_big_msg = "Calendar event exceeds maximum size";
    const std::string invalid = "Calendar event is not a valid VCALENDAR payload";
    std::string exact = kEvent;
    // The padding goes in just before END:VCALENDAR, so the text keeps a valid start and end while
    // its size becomes exactly kMaxIcsBytes, the largest size accepted.
    exact.insert(exact.size() - std::string("END:VCALENDAR").size(), std::string(kMaxIcsBytes - kEvent.size(), 'x'));
    ASSERT_EQ(exact.size(), kMaxIcsBytes);

    // An empty second text means the payload is accepted. White space around it, Unicode kinds
    // included, is ignored for the framing but counts towards the size: exact plus one space is
    // too big. Both event markers must be present, though their order is not checked, and they are
    // matched by case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kEvent, ""},
        {" \r\n\u00a0\u3000" + kEvent + "\r\n\u2028 ", ""},
        {"BEGIN:VCALENDAR\nEND:VEVENT\nBEGIN:VEVENT\nEND:VCALENDAR", ""},
        {exact, ""},
        {exact + " ", too_big_msg},
        {std::string(kMaxIcsBytes + 1, '\xff'), too_big_msg},
        {"begin:vcalendar\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR", invalid},
        {"BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VCALENDAR", invalid},
        {kEvent + "\nX", invalid},
        {"", invalid},
    };
    for (const auto& [text, expected] : cases) {
        const auto r = validate_ics_payload(text);
        if (expected.empty()) {
            EXPECT_TRUE(r.has_value()) << text.substr(0, 40);
        } else {
            ASSERT_FALSE(r.has_value()) << text.substr(0, 40);
            EXPECT_EQ(r.error(), AppError::path_validation(expected));
        }
    }
}

TEST(WriteCalendarEventTempFile, WritesAPrivateFileAndHandsItToTheDefaultApp) {
    testing::TempDir root;
    // The session must get the recorder's environment, or the desktop lookup would not find the
    // recorder as the handler of text/calendar.
    testing::RecordingDefaultApp recorder(root / "data", root / "config", {"text/calendar"});
    testing::HeadlessSession s(root.path(), recorder.env());

    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    const std::filesystem::path path = a["value"].get<std::string>();
    EXPECT_EQ(path.parent_path(), s.tmp_dir() / "ondrel-calendar-events");
    EXPECT_EQ(path.extension(), ".ics");
    EXPECT_EQ(testing::read_file(path), kEvent);

    struct stat file_st {
    }, dir_st{};
    ASSERT_EQ(stat(path.c_str(), &file_st), 0);
    ASSERT_EQ(stat(path.parent_path().c_str(), &dir_st), 0);
    EXPECT_EQ(file_st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir_st.st_mode & 0777, 0700u);

    const auto second = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}});
    ASSERT_TRUE(second["ok"].get<bool>());
    // The same content gets a new path on each call, so a second event does not overwrite a file
    // the calendar program may still be reading.
    EXPECT_NE(second["value"], a["value"]);

    const auto opened = recorder.opened(2);
    ASSERT_EQ(opened.size(), 2u);
    // The first path may be in either place, so the test does not depend on which of the two
    // launches is recorded first.
    EXPECT_TRUE(opened[0] == path.string() || opened[1] == path.string());
    EXPECT_EQ(s.finish(), 0);
}

TEST(WriteCalendarEventTempFile, RefusalsWriteNothing) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", "BEGIN:VCALENDAR"}});
    EXPECT_EQ(a["error"].dump(), R"({"PathValidation":"Calendar event is not a valid VCALENDAR payload"})");
    const auto b = s.call("write_calendar_event_temp_file", {{"icsContent", 7}});
    EXPECT_EQ(b["error"],
              "invalid args `icsContent` for command `write_calendar_event_temp_file`: invalid type: integer `7`, "
              "expected a string");
    // Not even the folder may exist: both refusals come before the command prepares a place for
    // the file.
    EXPECT_FALSE(std::filesystem::exists(s.tmp_dir() / "ondrel-calendar-events"));
    EXPECT_EQ(s.finish(), 0);
}

TEST(WriteCalendarEventTempFile, OpenFailureKeepsTheFile) {
    testing::TempDir root;
    // No application handles calendars in this private desktop.
    testing::HeadlessSession s(
        root.path(), {{"XDG_CONFIG_HOME", (root / "cfg").string()}, {"XDG_DATA_DIRS", (root / "none").string()}});
    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}});
    ASSERT_FALSE(a["ok"].get<bool>());
    const auto msg = a["error"]["FileSystem"].get<std::string>();
    // Only the start of the message is compared; the rest goes into the failure output.
    EXPECT_TRUE(msg.starts_with("Could not open calendar event: ")) << msg;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.tmp_dir() / "ondrel-calendar-events")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace ondrel
