// Saving an event where the user chooses, the way out when no calendar program opens it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;

// Ends in CRLF on purpose: the tests compare the saved bytes with this text, so a trimmed end or a
// converted line break would show.
const std::string kEvent = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(SaveCalendarEventFile, WritesTheEventWhereTheDialogPoints) {
    testing::TempDir root;
    const auto folder = root / "Documents";
    fs::create_directories(folder);
    testing::HeadlessSession s(root.path());
    // The dialog's answer has to be queued before the call, because the command asks for the path
    // while it runs.
    s.queue_dialog({(folder / "event.ics").string()});
    const auto a = s.call("save_calendar_event_file", {{"icsContent", kEvent}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["value"], (folder / "event.ics").string());
    EXPECT_EQ(testing::read_file(folder / "event.ics"), kEvent);
    // lstat does not follow links, so S_ISREG proves that a regular file itself stands at the
    // chosen path and not a symbolic link to one.
    struct stat st {};
    ASSERT_EQ(::lstat((folder / "event.ics").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A file the user keeps is readable by them as any other: not the temp file's private mode.
    EXPECT_NE(st.st_mode & 0044, 0u);
    EXPECT_EQ(s.finish(), 0);
}

TEST(SaveCalendarEventFile, AFileItReplacesGoesToTheTrash) {
    testing::TempDir root;
    const auto target = root / "event.ics";
    testing::write_file(target, "the user's older event");
    testing::HeadlessSession s(root.path());
    s.queue_dialog({target.string()});
    const auto a = s.call("save_calendar_event_file", {{"icsContent", kEvent}});
    // The trash on the same file system takes it whatever kind of mount that is, with where it came from.
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(testing::read_file(target), kEvent);
    EXPECT_EQ(testing::read_file(s.data_home() / "Trash" / "files" / "event.ics"), "the user's older event");
    const auto info = testing::read_file(s.data_home() / "Trash" / "info" / "event.ics.trashinfo");
    // The temp folder may be reached through a symbolic link, so the expected Path is built from
    // the canonical root.
    EXPECT_NE(info.find("Path=" + fs::canonical(root.path()).string() + "/event.ics"), std::string::npos) << info;
    EXPECT_EQ(s.finish(), 0);
}

TEST(SaveCalendarEventFile, RefusalsWriteNothing) {
    // cancel and folder choose the setup of a case. With both false no dialog answer is queued,
    // and the error expected is the one about the payload.
    struct Case {
        const char* name;
        std::string ics;
        bool cancel;
        bool folder;
        const char* error;
    };
    const Case cases[] = {
        {"no event", "BEGIN:VCALENDAR", false, false,
         R"({"PathValidation":"Calendar event is not a valid VCALENDAR payload"})"},
        {"closed dialog", kEvent, true, false, R"({"PathValidation":"Dialog cancelled."})"},
        {"a folder chosen", kEvent, false, true, R"({"PathValidation":"Only a file can be replaced by the event."})"},
    };
    for (const auto& c : cases) {
        testing::TempDir root;
        const auto target = root / "chosen.ics";
        // The inner folder makes the target non-empty, so the check further down can tell an
        // untouched folder from one that was removed and made again.
        if (c.folder) fs::create_directories(target / "inside");
        testing::HeadlessSession s(root.path());
        if (c.cancel) s.queue_dialog_cancel();
        if (c.folder) s.queue_dialog({target.string()});
        const auto a = s.call("save_calendar_event_file", {{"icsContent", c.ics}});
        EXPECT_EQ(a["error"].dump(), c.error) << c.name;
        // The target may exist afterwards only where the case created it itself, so one comparison
        // covers both "nothing was written" and "the folder is still there".
        EXPECT_EQ(fs::exists(target), c.folder) << c.name;
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(target / "inside")) << c.name;
        }
        // Even the trash folder must be absent: a refusal has to come before anything at the
        // target is moved away.
        EXPECT_FALSE(fs::exists(s.data_home() / "Trash" / "files")) << c.name;
        EXPECT_EQ(s.finish(), 0) << c.name;
    }
}

}  // namespace
}  // namespace ondrel
