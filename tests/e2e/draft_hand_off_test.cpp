// The assistant's drafts in the real window on a desktop without a calendar or a mail program (the only
// calendar handler here is a terminal program, which cannot start): each card says in the program's words
// what is missing and offers the other way, the event saved through the save dialog, the draft copied.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "support/axe_audit.hpp"
#include "support/chat_scripts.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_clipboard.hpp"
#include "support/x_keyboard.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One scripted answer feeds a single test that walks two cards through failure and recovery. The
// script is queued for the open conversation, a chat message triggers it, and the main action on
// each card is pressed to bring up its failure text. The fallback buttons then write the event to
// disk and put the draft on the clipboard, where the test reads both back. The order matters: the
// recovery half starts from the failures provoked before it. The calendar block carries bare event
// fields and an escaped comma, so wrapping and unescaping are exercised too.
constexpr const char* kAnswer =
    "Here are the appointment and the e-mail.\n\n"
    "```calendar\n"
    "SUMMARY:Review with Smith\\, Jones\n"
    "DTSTART:20261104T150000\n"
    "DTEND:20261104T160000\n"
    "```\n\n"
    "```email\n"
    "To: ana.reyes@example.com\n"
    "Subject: Your 2025 return\n"
    "Body: Hi Ana,\n"
    "please bring your W-2 forms.\n"
    "```\n";

class DraftHandOffTest : public WindowTest {
protected:
    // The script returns null even when nothing matches, so a missing element passes the first
    // assertion and is left to click_css. A fatal assertion in here leaves this helper, not the
    // calling test.
    void press(const std::string& selector) {
        ASSERT_EQ(s().execute("document.querySelector(arguments[0])?.scrollIntoView({block: 'center'}); return null;",
                              Json::array({selector})),
                  Json());
        click_css(selector);
    }
    // A missing element yields an empty string instead of null, so the string conversion holds and
    // the caller's comparison reports the mismatch.
    std::string text_of(const std::string& selector) {
        return s()
            .execute("return document.querySelector(arguments[0])?.innerText ?? '';", Json::array({selector}))
            .get<std::string>();
    }

    AppWindowOptions window_options() override {
        // An empty configuration: no default chosen for mail, and the calendar type only has a terminal program.
        return {.env = {{"XDG_CONFIG_HOME", (desktop_ / "config").string()}}};
    }

    // A fixture member, so the path exists before SetUp runs and the folder outlasts the test
    // body.
    TempDir desktop_;
};

TEST_F(DraftHandOffTest, WithoutProgramsTheEventIsSavedAndTheDraftCopied) {
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    // The script is filed under the conversation's id and must be in place before the message is
    // sent, since that message is what asks for the answer.
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation}, {"scripts", Json::array({{{"text", kAnswer}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Set up the review and draft the e-mail.", true})), Json());
    ASSERT_TRUE(
        s().wait_for("!!document.querySelector('.calendar-card') && !!document.querySelector('.email-card')", 30s))
        << body_text();
    // The card shows the unescaped text: "Smith\, Jones" in the block reads "Smith, Jones" here,
    // while the saved file further down keeps the backslash.
    EXPECT_EQ(text_of(".calendar-summary"), "Review with Smith, Jones");
    // The first message names the tab, cut once to 30 characters and "…", and not cut again by the width.
    EXPECT_EQ(s().execute("const tab = document.querySelector('.chat-workspace [role=tab][aria-selected=true]');"
                          "return [tab.textContent, tab.scrollWidth <= tab.clientWidth];"),
              Json::array({"Set up the review and draft th…", true}));

    press(".calendar-card .draft-card-action");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.calendar-card .draft-card-failure')", 15s)) << body_text();
    EXPECT_EQ(text_of(".calendar-card .draft-card-failure p"),
              "No calendar program on this computer opened the appointment. Save it as a file and open that in your "
              "calendar.");

    press(".email-card .draft-card-action");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.email-card .draft-card-failure')", 15s)) << body_text();
    EXPECT_EQ(text_of(".email-card .draft-card-failure p"),
              "No mail program on this computer opened the draft. Copy it and paste it into a new message.");
    screenshot("e2e-draft-hand-off-failed.png");
    // Audited while both failure messages and their fallback buttons are on show, before the steps
    // below change the cards.
    EXPECT_EQ(grave_axe_violations(s()), std::vector<std::string>{});

    TempDir out;
    const fs::path saved = out / "review.ics";
    // The typing runs on its own thread, started before the click, so it is already waiting when
    // the dialog opens. It borrows the path by reference; the future is declared after the path
    // and its destructor waits for the thread, so the path outlives its use even on an early exit.
    auto typed = std::async(std::launch::async, [&] {
        return type_into_window(window().display_name(), "Save Appointment", saved.string(), 30s);
    });
    press(".calendar-card .draft-card-way-out");
    ASSERT_TRUE(typed.get()) << "no save dialog appeared";
    // Waiting for the card's success line keeps the file from being read before the save is
    // reported.
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.calendar-card .draft-card-done')", 15s)) << body_text();
    EXPECT_EQ(text_of(".calendar-card .draft-card-done"), "Appointment saved as " + saved.string() + ".");
    // The bare fields come back inside a calendar and event envelope with CRLF line ends, and the
    // comma is still escaped.
    EXPECT_EQ(read_file(saved),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Ondrel Agent//EN\r\nBEGIN:VEVENT\r\n"
              "SUMMARY:Review with Smith\\, Jones\r\nDTSTART:20261104T150000\r\nDTEND:20261104T160000\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");

    press(".email-card .draft-card-way-out");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.email-card .draft-card-done')", 15s)) << body_text();
    EXPECT_EQ(text_of(".email-card .draft-card-done"), "Draft copied to the clipboard.");
    // The copied text keeps the To and Subject labels but drops "Body:", putting a blank line
    // before the message instead.
    EXPECT_EQ(x_clipboard_text(window().display_name(), 10s),
              "To: ana.reyes@example.com\nSubject: Your 2025 return\n\nHi Ana,\nplease bring your W-2 forms.");
    screenshot("e2e-draft-hand-off-way-out.png");
}

}  // namespace
}  // namespace ondrel::testing
