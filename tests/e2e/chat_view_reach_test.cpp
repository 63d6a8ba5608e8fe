// The chat view in the real window, tried with the real pointer as a person's mouse would: a row of more
// tabs than fit, every visible part of a tab answering a click; a long answer under the pinned question,
// which hides nothing of it; the copy buttons of the answer and of its code block, each saying what it did
// and leaving the text on the display's clipboard. Screenshots of each view go to test-artifacts/.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/chat_scripts.hpp"
#include "support/window_test.hpp"
#include "support/x_clipboard.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

// The box of the first element matching arguments[0], in the page's pixels.
constexpr const char* kBox = R"JS(
    const e = document.querySelector(arguments[0]);
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
)JS";

class ChatViewReachTest : public WindowTest {
protected:
    void sign_in() { sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')"); }

    Json box(const std::string& selector) {
        const Json b = s().execute(kBox, Json::array({selector}));
        EXPECT_TRUE(b.is_object()) << "no " << selector << ": " << body_text();
        return b;
    }

    std::string conversation_id() {
        return s()
            .execute("return document.querySelector('.chat-view')?.dataset.conversationId ?? '';")
            .get<std::string>();
    }

    std::string toast_titles() {
        return s()
            .execute("return [...document.querySelectorAll('.toast-title')].map((e) => e.textContent).join(' | ');")
            .get<std::string>();
    }
};

TEST_F(ChatViewReachTest, EveryVisiblePartOfATabAnswersThePointerAndAFullRowScrollsWithoutABar) {
    sign_in();
    // New tabs until the row holds more than its room.
    for (int i = 0; i < 16; ++i) {
        if (s().execute("const r = document.querySelector('.tab-bar-tabs'); return r.scrollWidth > r.clientWidth + 1;")
                .get<bool>())
            break;
        const auto count = s().execute("return document.querySelectorAll('[role=tab]').length;").get<int>();
        click_css(".tab-bar-new");
        ASSERT_TRUE(
            s().wait_for("document.querySelectorAll('[role=tab]').length === " + std::to_string(count + 1), 10s))
            << body_text();
    }
    ASSERT_TRUE(
        s().execute("const r = document.querySelector('.tab-bar-tabs'); return r.scrollWidth > r.clientWidth + 1;")
            .get<bool>());
    // The new tab is the active one, scrolled into view at the row's end; the arrows stand at both ends.
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('.tab-bar-scroll').length === 2", 5s)) << body_text();
    screenshot("e2e-chat-tabs-full-row.png");

    // The row has no bar of its own: it scrolls, but nothing of it is a scrollbar's.
    const Json row = box(".tab-bar-tabs");
    EXPECT_EQ(s().execute("const r = document.querySelector('.tab-bar-tabs'); return r.offsetHeight - r.clientHeight;"),
              0);

    // The lower edge of a label, where an overlay bar would lie, takes the click: the first tab shown in full.
    constexpr const char* kFirstWholeTab = R"JS(
        const row = document.querySelector('.tab-bar-tabs').getBoundingClientRect();
        const tabs = [...document.querySelectorAll('[role=tab]')];
        const i = tabs.findIndex((t) => { const r = t.getBoundingClientRect(); return r.left >= row.left && r.right <= row.right && t.getAttribute('aria-selected') !== 'true'; });
        if (i < 0) return null;
        const r = tabs[i].getBoundingClientRect();
        return [i, Math.round(r.left + r.width / 2), Math.floor(r.bottom) - 3];
    )JS";
    const Json first = s().execute(kFirstWholeTab);
    ASSERT_TRUE(first.is_array()) << body_text();
    EXPECT_GE(first[2].get<double>(), row["top"].get<double>() + row["height"].get<double>() * 0.6);
    pointer_click_at(first[1].get<int>(), first[2].get<int>());
    const std::string picked = "document.querySelectorAll('[role=tab]')[" + std::to_string(first[0].get<int>()) +
                               "].getAttribute('aria-selected') === 'true'";
    EXPECT_TRUE(s().wait_for(picked, 5s)) << "the lower edge of tab " << first[0] << " did not answer the pointer";

    // The arrows and the wheel move the row; each arrow answers the pointer at its edge too.
    ASSERT_EQ(s().execute("document.querySelector('.tab-bar-tabs').scrollLeft = 0; return null;"), Json());
    ASSERT_TRUE(s().wait_for("document.querySelector('.tab-bar-scroll').disabled", 5s));
    const Json forward = box(".tab-bar-scroll:last-of-type");
    pointer_click_at(static_cast<int>(forward["right"].get<double>()) - 2,
                     static_cast<int>(forward["bottom"].get<double>()) - 3);
    EXPECT_TRUE(s().wait_for("document.querySelector('.tab-bar-tabs').scrollLeft > 0", 5s))
        << "the forward arrow did not scroll the row";
    const auto after_arrow = s().execute("return document.querySelector('.tab-bar-tabs').scrollLeft;").get<double>();
    pointer_click_at(static_cast<int>(row["left"].get<double>()) + 20,
                     static_cast<int>(row["top"].get<double>() + row["height"].get<double>() / 2), 5);
    EXPECT_TRUE(s().wait_for("document.querySelector('.tab-bar-tabs').scrollLeft > " + Json(after_arrow).dump() +
                                 " || document.querySelector('.tab-bar-tabs').scrollLeft + "
                                 "document.querySelector('.tab-bar-tabs').clientWidth >= "
                                 "document.querySelector('.tab-bar-tabs').scrollWidth - 1",
                             5s))
        << "a wheel turn over the row did not move it";
    screenshot("e2e-chat-tabs-scrolled.png");
}

TEST_F(ChatViewReachTest, ThePinnedQuestionHidesNothingOfALongAnswerAndTheCopyButtonsSayWhatTheyDid) {
    sign_in();
    std::string answer = "Here is what the Reyes folder holds.\n\n";
    for (int i = 1; i <= 40; ++i)
        answer += "Line " + std::to_string(i) + " of the summary: a W-2 from employer " + std::to_string(i) + ".\n\n";
    answer += "```sh\nqpdf --check \"W-2 Acme.pdf\"\n```\n\n";
    for (int i = 41; i <= 70; ++i) answer += "Line " + std::to_string(i) + " of the summary.\n\n";
    backend_->control("POST", "model/scripts",
                      {{"conversationId", conversation_id()}, {"scripts", Json::array({{{"text", answer}}})}});
    ASSERT_EQ(s().execute(kTypeInChat, Json::array({"Summarise the Reyes folder for me", true})), Json());
    ASSERT_TRUE(
        s().wait_for("(document.querySelector('.chat-message-assistant')?.innerText ?? '').includes('Line 70 of the "
                     "summary') && !!document.querySelector('.chat-send') && " +
                         std::string(kRepliesRendered),
                     30s))
        << body_text();

    // At the answer's end the question has scrolled out of view: the header above the list shows it.
    ASSERT_TRUE(s().wait_for(
        "document.querySelector('.chat-pinned')?.textContent === 'Summarise the Reyes folder for me'", 10s))
        << s().execute("return document.querySelector('.chat-pinned')?.outerHTML ?? null;").dump();
    screenshot("e2e-chat-pinned-long-answer.png");

    // Nothing of the transcript lies under the header: the list starts below it, and every point of the
    // header's area is the header's own.
    const Json header = box(".chat-pinned");
    const Json list = box(".chat-transcript");
    EXPECT_LE(header["bottom"].get<double>(), list["top"].get<double>() + 0.5);
    const Json covered = s().execute(R"JS(
        const h = document.querySelector('.chat-pinned').getBoundingClientRect();
        const hits = [];
        for (let x = h.left + 4; x < h.right - 4; x += 40) {
            for (const y of [h.top + 2, h.top + h.height / 2, h.bottom - 2]) {
                const e = document.elementFromPoint(x, y);
                if (!e || e.closest('.chat-transcript')) hits.push([Math.round(x), Math.round(y), e ? e.className : null]);
            }
        }
        return hits;
    )JS");
    EXPECT_EQ(covered, Json::array()) << "points of the header's area that show the transcript";

    // The code block's Copy code, scrolled to just below the header, is shown whole and answers the pointer.
    ASSERT_EQ(s().execute(R"JS(
        const list = document.querySelector('.chat-transcript');
        const button = document.querySelector('.md-copy');
        list.scrollTop += button.getBoundingClientRect().top - list.getBoundingClientRect().top - 2;
        return null;
    )JS"),
              Json());
    ASSERT_TRUE(s().wait_for(
        "document.querySelector('.chat-pinned')?.textContent === 'Summarise the Reyes folder for me'", 5s));
    const Json copy = box(".md-copy");
    EXPECT_GE(copy["top"].get<double>(), box(".chat-pinned")["bottom"].get<double>());
    EXPECT_EQ(s().execute("const r = document.querySelector('.md-copy').getBoundingClientRect(); "
                          "return document.elementFromPoint(r.left + r.width / 2, r.top + 2) === "
                          "document.querySelector('.md-copy');"),
              true);
    screenshot("e2e-chat-code-copy-under-header.png");
    pointer_click_at(static_cast<int>(copy["left"].get<double>() + copy["width"].get<double>() / 2),
                     static_cast<int>(copy["top"].get<double>()) + 3);
    ASSERT_TRUE(s().wait_for(
        "[...document.querySelectorAll('.toast-title')].some((e) => e.textContent === 'Code copied to clipboard')",
        20s))
        << toast_titles();
    EXPECT_EQ(x_clipboard_text(window_->display_name(), 5s).value_or("<none>"), "qpdf --check \"W-2 Acme.pdf\"");
    screenshot("e2e-chat-code-copied.png");

    // The message's own copy button says so too, and the whole Markdown is what is pasted.
    pointer_click(".chat-copy button");
    ASSERT_TRUE(s().wait_for(
        "[...document.querySelectorAll('.toast-title')].some((e) => e.textContent === 'Message copied to clipboard')",
        20s))
        << toast_titles();
    // The notices lie over neither Send nor any other primary button: the next click still reaches it.
    EXPECT_EQ(buttons_under_notices("button.primary, .chat-send"), Json::array());
    const std::string pasted = x_clipboard_text(window_->display_name(), 5s).value_or("<none>");
    EXPECT_TRUE(pasted.starts_with("Here is what the Reyes folder holds.")) << pasted.substr(0, 200);
    EXPECT_NE(pasted.find("```sh\nqpdf --check"), std::string::npos) << pasted.substr(0, 200);
    screenshot("e2e-chat-message-copied.png");

    // Back at the top, the header still shows the question, which is hidden in its place, its room kept:
    // the answer starts where it did, and the header has not changed its height.
    const double header_height = box(".chat-pinned")["height"].get<double>();
    ASSERT_EQ(s().execute("document.querySelector('.chat-transcript').scrollTop = 0; return null;"), Json());
    s().execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    EXPECT_EQ(s().execute("return document.querySelector('.chat-pinned')?.textContent ?? null;"),
              "Summarise the Reyes folder for me");
    EXPECT_EQ(s().execute("return getComputedStyle(document.querySelector('.chat-message-user')).visibility;"),
              "hidden");
    EXPECT_EQ(box(".chat-pinned")["height"].get<double>(), header_height);
    const Json question = box(".chat-message-user");
    const Json top_of_list = box(".chat-transcript");
    EXPECT_GT(question["height"].get<double>(), 0) << question.dump();
    EXPECT_GE(question["top"].get<double>(), top_of_list["top"].get<double>()) << question.dump();
    EXPECT_GE(box(".chat-message-assistant")["top"].get<double>(), question["bottom"].get<double>());
    screenshot("e2e-chat-top-of-long-answer.png");
}

}  // namespace
}  // namespace ondrel::testing
