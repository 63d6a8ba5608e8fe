// Model text beyond the Markdown parser's bounds in the real window: a reply of a list nested 3,000 deep
// (6 KB) is shown as its text, the conversation goes on with the next reply rendered as Markdown, and the
// conversation is whole again after its tab is left and reopened. Such a reply once replaced the chat
// with its error page, and did so again each time the conversation was reopened.

#include <gtest/gtest.h>

#include <string>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

// The deep reply as plain text, and the later reply as Markdown, both in the transcript.
constexpr const char* kBothShown =
    "document.querySelector('.chat-message-assistant .md-plain')?.textContent.length === 6001"
    " && [...document.querySelectorAll('.chat-message-assistant strong')].some((b) => b.textContent === 'done')";

class ChatMarkdownBoundsTest : public WindowTest {};

TEST_F(ChatMarkdownBoundsTest, AReplyNestedThreeThousandDeepIsShownAsTextAndTheConversationGoesOn) {
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "- ";
    deep += "x";
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation},
                       {"scripts", Json::array({{{"text", deep}}, {{"text", "The checklist is **done**."}}})}});

    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Make me a checklist.", true})), Json());
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.chat-message-assistant .md-plain')?.textContent.length === 6001", 60s))
        << body_text();
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-assistant li').length;"), 0);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')", 30s))
        << body_text();
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Is it finished?", true})), Json());
    ASSERT_TRUE(s().wait_for(kBothShown, 60s)) << body_text();
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-failed').length;"), 0);
    screenshot("e2e-chat-deep-reply.png");

    // Another tab, then back: the stored conversation is shown whole again.
    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for(
        "document.querySelectorAll('[role=tab]').length === 2 && !!document.querySelector('.chat-empty')", 10s))
        << body_text();
    ASSERT_EQ(s().execute(kClickTab, Json::array({0})), Json());
    ASSERT_TRUE(s().wait_for("document.querySelector('.chat-view')?.dataset.conversationId === " +
                                 Json(conversation).dump() + " && " + kBothShown,
                             20s))
        << body_text();
    EXPECT_EQ(s().execute("return document.querySelectorAll('.chat-message-user').length;"), 2);
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')", 10s))
        << body_text();
    screenshot("e2e-chat-deep-reply-reopened.png");
}

}  // namespace
}  // namespace ondrel::testing
