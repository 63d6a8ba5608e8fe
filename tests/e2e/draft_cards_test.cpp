// The assistant's drafts in the real window: a scripted answer with a calendar block and an e-mail block
// shows both cards; "Add to Calendar" writes the completed event into the calendar folder and hands it to
// the desktop's calendar program, "Open in Email" hands the mailto address to the mail program (both a
// recording application here); a calendar text the native side refuses says why on its card.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/chat_scripts.hpp"
#include "support/recording_default_app.hpp"
#include "support/temp_dir.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAnswer =
    "Here are the appointment and the e-mail.\n\n"
    "```calendar\n"
    "SUMMARY:Tax review with\n"
    "  Ana Reyes\n"
    "DTSTART:20261104T150000\n"
    "DTEND:20261104T160000\n"
    "LOCATION:Office, room 2\n"
    "DESCRIPTION:Bring the 2025 W-2 forms.\n"
    "```\n\n"
    "```email\n"
    "To: ana.reyes@example.com\n"
    "Cc: bookkeeping@firm.example\n"
    "Subject: Your 2025 return & documents\n"
    "Body: Hi Ana,\n"
    "please bring your W-2 forms.\n"
    "```\n\n"
    "And a calendar without its event:\n\n"
    "```calendar\n"
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "END:VCALENDAR\n"
    "```\n";

class DraftCardsTest : public WindowTest {
protected:
    // The cards sit below the fold of the transcript: brought into view, then clicked as a person would.
    void press(const std::string& selector) {
        ASSERT_EQ(s().execute("document.querySelector(arguments[0])?.scrollIntoView({block: 'center'}); return null;",
                              Json::array({selector})),
                  Json());
        click_css(selector);
    }

    AppWindowOptions window_options() override {
        // The desktop finds the recorder through the configuration and data folders it searches.
        return {.env = {{"XDG_CONFIG_HOME", (desktop_ / "config").string()},
                        {"XDG_DATA_DIRS", (desktop_ / "share").string() + ":/usr/share"}}};
    }

    TempDir desktop_;
    RecordingDefaultApp recorder_{
        desktop_ / "share", desktop_ / "config", {"text/calendar", "x-scheme-handler/mailto"}};
};

TEST_F(DraftCardsTest, CalendarAndEmailBlocksOpenInTheDesktopsPrograms) {
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation}, {"scripts", Json::array({{{"text", kAnswer}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Set up the review with Ana and draft her an e-mail.", true})),
              Json());

    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('.calendar-card').length === 2 && !!document.querySelector('.email-card')", 30s))
        << body_text();
    const auto card_text = [&](const std::string& selector) {
        return s()
            .execute("return document.querySelector(" + Json(selector).dump() + ")?.innerText ?? '';")
            .get<std::string>();
    };
    EXPECT_EQ(card_text(".calendar-summary"), "Tax review with Ana Reyes");
    EXPECT_EQ(card_text(".calendar-location"), "Office, room 2");
    EXPECT_EQ(card_text(".calendar-page-day"), "4");
    EXPECT_NE(card_text(".email-card").find("ana.reyes@example.com"), std::string::npos);
    EXPECT_NE(card_text(".email-card").find("Ready to send"), std::string::npos);
    // No fenced block of these languages is left as code.
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-assistant .md-code-block').length;"), 0);
    screenshot("e2e-draft-cards.png");

    press(".calendar-card .draft-card-action");
    const auto opened = recorder_.opened(1);
    ASSERT_EQ(opened.size(), 1u) << body_text();
    const fs::path ics = opened[0];
    EXPECT_EQ(ics.parent_path(), fs::path(window().root() / "tmp" / "ondrel-calendar-events"));
    EXPECT_EQ(ics.extension(), ".ics");
    EXPECT_EQ(read_file(ics),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Ondrel Agent//EN\r\nBEGIN:VEVENT\r\n"
              "SUMMARY:Tax review with\r\n  Ana Reyes\r\nDTSTART:20261104T150000\r\nDTEND:20261104T160000\r\n"
              "LOCATION:Office, room 2\r\nDESCRIPTION:Bring the 2025 W-2 forms.\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(s().execute("return document.querySelector('.calendar-card .draft-card-failure');"), Json());

    press(".email-card .draft-card-action");
    const auto both = recorder_.opened(2);
    ASSERT_EQ(both.size(), 2u) << body_text();
    EXPECT_EQ(both[1],
              "mailto:ana.reyes@example.com?cc=bookkeeping@firm.example&subject=Your%202025%20return%20%26%20documents"
              "&body=Hi%20Ana%2C%0Aplease%20bring%20your%20W-2%20forms.");

    // The native side refuses a calendar without an event, and the card says so.
    press(".calendar-card ~ .calendar-card .draft-card-action");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.calendar-card ~ .calendar-card .draft-card-failure')", 15s))
        << body_text();
    EXPECT_EQ(card_text(".calendar-card ~ .calendar-card .draft-card-failure p"),
              "Calendar event is not a valid VCALENDAR payload");
    EXPECT_EQ(recorder_.opened(3, 500).size(), 2u);
    screenshot("e2e-draft-cards-refused.png");
}

}  // namespace
}  // namespace ondrel::testing
