// A reply with a long list, a long table and one paragraph too costly to parse, in the real window: the list
// and the table, parsed in chunks off the window's thread, are drawn as the one list and the one table they
// are, and the paragraph is shown as its text among the Markdown around it.

#include <gtest/gtest.h>

#include <string>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kItems = 1500;
constexpr int kRows = 300;
constexpr int kCodeSpans = 2500;

std::string reply() {
    std::string text = "## Forms\n\n";
    for (int i = 1; i <= kItems; ++i) text += std::to_string(i) + ". form " + std::to_string(i) + " with `code`\n";
    text += "\n| Form | Amount |\n|:--|--:|\n";
    for (int i = 0; i < kRows; ++i) text += "| W-" + std::to_string(i) + " | **" + std::to_string(i) + "** |\n";
    text += "\n";
    for (int i = 0; i < kCodeSpans; ++i) text += "`a` ";
    return text + "\n\nThe list is **done**.";
}

// What the reply was drawn as: its lists, items, tables, rows and plain blocks.
constexpr const char* kDrawn = R"JS(
    const reply = [...document.querySelectorAll('.chat-message-assistant')].pop();
    const plain = [...reply.querySelectorAll('.md-plain')];
    return {
        lists: reply.querySelectorAll('ol').length,
        items: reply.querySelectorAll('ol > li').length,
        lastItem: reply.querySelector('ol > li:last-child')?.textContent ?? '',
        tables: reply.querySelectorAll('table').length,
        rows: reply.querySelectorAll('tbody > tr').length,
        rightAligned: reply.querySelectorAll('td[align="right"], td[style*="right"]').length,
        plain: plain.map((p) => p.textContent.length),
        plainStart: plain[0]?.textContent.slice(0, 8) ?? '',
        codeInPlain: plain.some((p) => p.querySelector('code')),
    };
)JS";

class ChatMarkdownBigBlocksTest : public WindowTest {};

TEST_F(ChatMarkdownBigBlocksTest, ALongListAndTableAreDrawnWholeAndACostlyParagraphPlain) {
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation}, {"scripts", Json::array({{{"text", reply()}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"List the forms.", true})), Json());
    ASSERT_TRUE(
        s().wait_for("[...document.querySelectorAll('.chat-message-assistant strong')].some((b) => "
                     "b.textContent === 'done') && " +
                         std::string(kRepliesRendered),
                     60s))
        << body_text();

    const Json drawn = s().execute(kDrawn);
    EXPECT_EQ(drawn["lists"], 1);
    EXPECT_EQ(drawn["items"], kItems);
    EXPECT_EQ(drawn["lastItem"], "form 1500 with code");
    EXPECT_EQ(drawn["tables"], 1);
    EXPECT_EQ(drawn["rows"], kRows);
    EXPECT_EQ(drawn["rightAligned"], kRows);
    EXPECT_EQ(drawn["plain"], Json::array({kCodeSpans * 4}));
    EXPECT_EQ(drawn["plainStart"], "`a` `a` ");
    EXPECT_EQ(drawn["codeInPlain"], false);

    // The table's last rows, and the plain paragraph after them.
    ASSERT_EQ(s().execute("document.querySelector('.chat-message-assistant tbody > tr:last-child').scrollIntoView({"
                          "block: 'center'}); return null;"),
              Json());
    screenshot("e2e-chat-big-blocks-plain-paragraph.png");
}

}  // namespace
}  // namespace ondrel::testing
