// A long conversation in the real window against the stand-in's scripted model with a small model
// window, in strict mode (a history a provider would refuse fails the request): before the third message
// the older part, a tool turn included, is summarised through the proxy, the transcript shows the
// checkpoint notice, and the message goes out after the checkpoint and gets its answer. The long letter,
// pinned above the list with its first two lines, goes on below the header without leaving a blank.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

// Where the long letter stands against the pinned header and the row after it; the hits are what the
// window would show at those points (a part hidden or clipped is not hit).
constexpr const char* kLetterLayout = R"JS(
    const box = document.querySelector('.chat-transcript');
    const header = document.querySelector('.chat-pinned p');
    const letter = [...box.querySelectorAll('.chat-message-user')].find((r) => r.textContent.includes("client's letter"));
    if (!header || !letter || !letter.nextElementSibling) return null;
    const h = header.getBoundingClientRect();
    const l = letter.getBoundingClientRect();
    const next = letter.nextElementSibling.getBoundingClientRect();
    const bubble = letter.querySelector('.chat-bubble').getBoundingClientRect();
    const inLetter = (y) => letter.contains(document.elementFromPoint(bubble.left + bubble.width / 2, y));
    return {
        pinned: header.dataset.messageId === letter.dataset.messageId,
        headerClamped: header.scrollHeight > header.clientHeight && h.height < l.height,
        headerBottom: h.bottom, letterBottom: l.bottom, nextTop: next.top,
        nextText: letter.nextElementSibling.textContent,
        underHeader: inLetter(h.top + h.height / 2), belowHeader: inLetter(Math.max(h.bottom, box.getBoundingClientRect().top) + 4), atEnd: inLetter(l.bottom - 4),
        boxBottom: box.getBoundingClientRect().bottom, atListEnd: box.scrollHeight - box.scrollTop - box.clientHeight < 2,
    };
)JS";

class CompactionTest : public WindowTest {
protected:
    // Strict mode: a history a provider would refuse fails the request instead of passing unnoticed.
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(backend().control("POST", "model/strict", {{"strict", true}}), nlohmann::json({{"strict", true}}));
    }

    // The pinned letter: the header shows its first lines, clamped, the list hides nothing of it below the
    // header, and the next row starts right under its bubble.
    Json expect_letter_goes_on_below_header() {
        // What the last scroll or resize changed is drawn by the second frame from now.
        s().execute_async(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
        const Json layout = s().execute(kLetterLayout);
        EXPECT_TRUE(layout.is_object()) << body_text();
        if (!layout.is_object()) return layout;
        EXPECT_EQ(layout["pinned"], true) << layout.dump();
        EXPECT_EQ(layout["headerClamped"], true) << layout.dump();
        EXPECT_EQ(layout["underHeader"], false) << "the letter shows through the header: " << layout.dump();
        EXPECT_EQ(layout["belowHeader"], true) << "blank under the header: " << layout.dump();
        EXPECT_NE(layout["nextText"].get<std::string>().find("Second answer."), std::string::npos) << layout.dump();
        if (layout["letterBottom"].get<double>() < layout["boxBottom"].get<double>()) {
            EXPECT_EQ(layout["atEnd"], true) << layout.dump();
            const double gap = layout["nextTop"].get<double>() - layout["letterBottom"].get<double>();
            EXPECT_GE(gap, 0) << layout.dump();
            EXPECT_LE(gap, 16) << layout.dump();
        }
        return layout;
    }

    void scroll_transcript_by(double pixels) {
        ASSERT_EQ(s().execute("document.querySelector('.chat-transcript').scrollTop += arguments[0]; return null;",
                              Json::array({pixels})),
                  Json());
    }

    void send_and_wait(const std::string& text, const std::string& answer) {
        ASSERT_EQ(s().execute(kTypeInChat, Json::array({text, true})), Json());
        ASSERT_TRUE(
            s().wait_for("[...document.querySelectorAll('.chat-message-assistant')].some((m) => m.innerText.includes(" +
                             Json(answer).dump() + ")) && !!document.querySelector('.chat-send')",
                         60s))
            << body_text();
    }
};

TEST_F(CompactionTest, ALongConversationIsSummarisedBeforeTheNextMessageAndGoesOn) {
    backend().control("POST", "model/registry",
                      {{"rows", Json::array({{{"display_id", "small-window"},
                                              {"model_id", "claude-sonnet-4-6"},
                                              {"label", "Small window"},
                                              {"context_window", 30000},
                                              {"max_output_tokens", 4000},
                                              {"is_default", true},
                                              {"display_order", 5}}})}});
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    // The user picks the small model in the chat's model list once the registry lists it.
    constexpr const char* kPickModel = R"JS(
        const select = [...document.querySelectorAll('.chat-view select')].find((s) => [...s.options].some((o) => o.value === 'small-window'));
        if (!select) return false;
        const setValue = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
        setValue.call(select, 'small-window');
        select.dispatchEvent(new Event('change', {bubbles: true}));
        return select.selectedOptions[0]?.textContent === 'Small window';
    )JS";
    bool picked = false;
    for (int i = 0; i < 60 && !picked; ++i) {
        picked = s().execute(kPickModel).get<bool>();
        if (!picked) std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(picked) << s().execute("return document.querySelector('.chat-view')?.innerHTML.slice(0, 3000);").dump();
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);

    const std::string checkpoint = "## Goal\nSort the Reyes 2024 folder";
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation},
                       {"scripts", Json::array({{{"toolCalls", Json::array({{{"id", "toolu_find_1"},
                                                                             {"name", "search_files"},
                                                                             {"arguments", {{"query", "Reyes"}}}}})}},
                                                {{"text", "First answer."}},
                                                {{"text", "Second answer."}},
                                                {{"text", checkpoint}},
                                                {{"text", "Third answer."}}})}});
    send_and_wait("Sort the Reyes 2024 folder", "First answer.");
    send_and_wait("Here is the client's letter: " + std::string(90000, 'w'), "Second answer.");
    send_and_wait("Now rename the W-2s", "Third answer.");

    nlohmann::json mine = nlohmann::json::array();
    for (const auto& r : backend().control("GET", "model/requests")) {
        if (r.value("conversationId", Json()) == conversation) mine.push_back(r);
    }
    ASSERT_EQ(mine.size(), 5u) << mine.dump().substr(0, 2000);
    for (const auto& r : mine) EXPECT_EQ(r["answered"], "script") << r.dump().substr(0, 2000);
    const nlohmann::json& summary = mine[3]["body"];
    EXPECT_TRUE(summary["context"]["systemPrompt"].get<std::string>().starts_with(
        "You are a context summarization assistant."));
    ASSERT_TRUE(summary["options"]["maxTokens"].is_number_integer()) << summary["options"].dump();
    EXPECT_LE(summary["options"]["maxTokens"].get<int>(), 13107);
    EXPECT_NE(summary["context"]["messages"][0]["content"][0]["text"].get<std::string>().find(
                  "[User]: Sort the Reyes 2024 folder"),
              std::string::npos);
    EXPECT_NE(summary["context"]["messages"][0]["content"][0]["text"].get<std::string>().find(
                  "[Assistant tool calls]: search_files(query=\"Reyes\")"),
              std::string::npos);
    // The tool turn went into the checkpoint whole: no result is left without its call.
    const nlohmann::json& next = mine[4]["body"]["context"]["messages"];
    std::vector<std::string> roles;
    for (const auto& m : next) roles.push_back(m["role"]);
    ASSERT_EQ(roles, (std::vector<std::string>{"user", "user", "assistant", "user"})) << next.dump().substr(0, 2000);
    EXPECT_NE(next[0]["content"][0]["text"].get<std::string>().find("<summary>\n" + checkpoint), std::string::npos);
    EXPECT_EQ(next.back()["content"][0]["text"], "Now rename the W-2s");

    EXPECT_TRUE(s().wait_for("document.body.innerText.includes('Earlier conversation summarized')", 10s))
        << body_text();
    screenshot("e2e-chat-compacted.png");

    // At the end of the list: the letter's last lines lie between the header and the second answer.
    const Json at_end = expect_letter_goes_on_below_header();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(at_end["atListEnd"], true) << at_end.dump();
    EXPECT_LT(at_end["headerBottom"].get<double>(), at_end["letterBottom"].get<double>()) << at_end.dump();

    // A taller input shrinks the list without a scroll of its own: the letter is measured again.
    for (int step = 1; step <= 4; ++step) {
        ASSERT_EQ(s().execute(
                      "document.querySelector('.chat-input-handle').dispatchEvent("
                      "new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true, cancelable: true})); return null;"),
                  Json());
        ASSERT_TRUE(s().wait_for("document.querySelector('.chat-input-handle').getAttribute('aria-valuenow') === '" +
                                     std::to_string(140 + 24 * step) + "'",
                                 5s));
    }
    expect_letter_goes_on_below_header();
    screenshot("e2e-chat-compacted-taller-input.png");

    // Scrolled up into the letter, it fills the list below the header; scrolled down to the list's end,
    // its end meets the second answer again.
    scroll_transcript_by(-1500);
    const Json inside = expect_letter_goes_on_below_header();
    EXPECT_GT(inside["letterBottom"].get<double>(), inside["boxBottom"].get<double>()) << inside.dump();
    screenshot("e2e-chat-compacted-inside-letter.png");
    scroll_transcript_by(100000);
    EXPECT_EQ(expect_letter_goes_on_below_header()["atListEnd"], true);
}

}  // namespace
}  // namespace ondrel::testing
