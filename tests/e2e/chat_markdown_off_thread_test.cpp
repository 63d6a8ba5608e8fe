// A long reply that the parser needs a while for, in the real window: while it is parsed and drawn the reply shows
// as its text, a click with the real pointer is handled at once, and then the reply is drawn as Markdown. The
// parse once ran on the window's thread, which held every click until it was done. What a press waits for the
// reply is its time to be handled beyond what the same presses take on this machine with nothing to draw, so
// that the machine's load, which delays every press alike on its way to the window, is not counted as the page's.
// The worker that parses comes from the page's own origin and the page's security policy refuses nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

// Each pointer press, as the wall-clock time the page handled it and whether a reply was still waiting
// for its tree; each refusal of the security policy.
constexpr const char* kWatch = R"JS(
    window.__e2ePresses = [];
    window.__e2eRefused = [];
    document.addEventListener('pointerdown', () => window.__e2ePresses.push({
        at: performance.timeOrigin + performance.now(),
        waiting: !!document.querySelector('.chat-message-assistant [data-markdown-waiting]'),
    }), true);
    document.addEventListener('securitypolicyviolation', (e) => window.__e2eRefused.push(e.violatedDirective + ' ' + e.blockedURI));
    return null;
)JS";

constexpr const char* kBoxCentre = R"JS(
    const r = document.querySelector('.chat-view .chat-textarea').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
)JS";

// A reply of blocks of every kind, each numbered so that none is the same text as another.
std::string long_reply(int blocks) {
    std::string reply;
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        reply += "## Totals for " + n + "\n\n| Form | Amount | Note |\n|---|---|---|\n| W-2 | 1," + n +
                 " | **wages** |\n| 1099-INT | " + n + " | _interest_ |\n\n- first item with `code`\n- item " + n +
                 " with a [link](https://irs.gov)\n\n> A quoted remark about return " + n +
                 ".\n\nA paragraph of ordinary prose that goes on for a while (" + n + "), as replies do.\n\n";
    }
    return reply + "The list is **done**.";
}

double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class ChatMarkdownOffThreadTest : public WindowTest {};

TEST_F(ChatMarkdownOffThreadTest, TheWindowAnswersAClickWhileALongReplyIsParsed) {
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    const std::string conversation =
        s().execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';").get<std::string>();
    ASSERT_EQ(conversation.size(), 36u);
    // Within every bound, and long to parse and to lay out: 88 KB of headings, tables, lists, quotes and prose.
    const std::string reply = long_reply(300);
    ASSERT_GT(reply.size(), 88'000u);
    backend().control("POST", "model/scripts",
                      {{"conversationId", conversation}, {"scripts", Json::array({{{"text", reply}}})}});

    ASSERT_EQ(s().execute(kWatch), Json());
    const Json box = s().execute(kBoxCentre);
    ASSERT_TRUE(box.is_array());
    // The first press finds where the page lies on the screen; it is not measured.
    pointer_click_at(box[0].get<int>(), box[1].get<int>());
    ASSERT_TRUE(s().wait_for("window.__e2ePresses.length === 1", 10s));

    // A press every 75 ms: twenty with nothing to draw, then, from the moment the question is sent, forty more
    // over three seconds while the reply arrives and is parsed and drawn. No press may wait for it.
    std::vector<double> pressed;
    const auto press = [&] {
        pressed.push_back(wall_clock_ms());
        pointer_click_at(box[0].get<int>(), box[1].get<int>());
        std::this_thread::sleep_for(75ms);
    };
    constexpr std::size_t kIdle = 20;
    for (std::size_t i = 0; i < kIdle; ++i) press();
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"List the forms.", true})), Json());
    for (int i = 0; i < 40; ++i) press();
    ASSERT_TRUE(s().wait_for("window.__e2ePresses.length === " + std::to_string(pressed.size() + 1), 60s));
    const Json presses = s().execute("return window.__e2ePresses.slice(1);");
    std::vector<double> idle;
    double slowest = 0;
    bool while_waiting = false;
    for (std::size_t i = 0; i < pressed.size(); ++i) {
        const double took = presses[i]["at"].get<double>() - pressed[i];
        if (i < kIdle) {
            idle.push_back(took);
            continue;
        }
        slowest = std::max(slowest, took);
        while_waiting = while_waiting || presses[i]["waiting"].get<bool>();
    }
    std::nth_element(idle.begin(), idle.begin() + kIdle / 2, idle.end());
    const double machine = idle[kIdle / 2];
    std::printf("the slowest press was handled %.0f ms after it was made; with nothing to draw, %.0f ms (median)\n",
                slowest, machine);
    EXPECT_TRUE(while_waiting) << "no press came while the reply was parsed";
    EXPECT_LT(slowest - machine, 200.0);

    ASSERT_TRUE(
        s().wait_for("[...document.querySelectorAll('.chat-message-assistant strong')].some((b) => "
                     "b.textContent === 'done') && !document.querySelector('[data-markdown-waiting]')",
                     60s))
        << body_text();
    // Drawn from the worker's tree: a worker the policy refused would have left the reply plain.
    EXPECT_EQ(s().execute("return location.origin;"), "ondrel://localhost");
    EXPECT_EQ(s().execute("return window.__e2eRefused;"), Json::array());
    screenshot("e2e-chat-long-reply-parsed.png");
}

}  // namespace
}  // namespace ondrel::testing
