// Signing out and closing the window with a note typed: the page asks first with its unsaved-changes
// question, Stay keeps everything, Discard goes on; a page that does not answer never holds the window.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/window_test.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

class UnsavedWorkTest : public WindowTest {
protected:
    void type_a_note() {
        click_css(".sidebar a[href='/markdown-editor']");
        ASSERT_TRUE(s().wait_for("!!document.querySelector('.markdown-editor .cm-content')", 30s)) << body_text();
        click_css(".markdown-editor .cm-content");
        std::vector<std::string> keys;
        for (const char c : std::string("Call the Reyes family about the K-1")) keys.emplace_back(1, c);
        s().press_keys(keys);
        ASSERT_TRUE(
            s().wait_for("document.querySelector('.markdown-editor .cm-content').innerText.includes('K-1')", 10s))
            << body_text();
    }

    std::string question() {
        return s().execute("return document.querySelector('[role=alertdialog]')?.innerText ?? '';").get<std::string>();
    }

    bool window_gone_within(std::chrono::milliseconds limit) {
        XDisplay x(window_->display_name());
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!x.has_window("Ondrel")) return true;
            std::this_thread::sleep_for(100ms);
        }
        return !x.has_window("Ondrel");
    }
};

TEST_F(UnsavedWorkTest, SignOutAndTheWindowsCloseAskBeforeDiscardingANoteAndDiscardEndsTheProgram) {
    sign_in_as_demo();
    type_a_note();

    click_css(".sidebar .account-trigger");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", 10s));
    click_css("[role=menuitem].menu-item-warning");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_NE(question().find("Discard unsaved changes?"), std::string::npos) << question();
    EXPECT_NE(question().find("Signing out discards what is not saved: 1 note(s)."), std::string::npos) << question();
    screenshot("e2e-unsaved-work-sign-out.png");
    click_text("[role=alertdialog] button", "Stay");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));
    EXPECT_EQ(s().execute("return location.pathname;"), "/markdown-editor");
    EXPECT_NE(body_text().find("Call the Reyes family"), std::string::npos) << body_text();

    // The window manager's close button: the window stays and the page asks.
    XDisplay x(window_->display_name());
    ASSERT_TRUE(x.request_close("Ondrel"));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    EXPECT_NE(question().find("Closing the window discards what is not saved: 1 note(s)."), std::string::npos)
        << question();
    std::this_thread::sleep_for(2s);  // longer than the native side waits for the page's answer
    EXPECT_TRUE(x.has_window("Ondrel"));
    screenshot("e2e-unsaved-work-close.png");
    click_text("[role=alertdialog] button", "Stay");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=alertdialog]')", 10s));
    EXPECT_TRUE(x.has_window("Ondrel"));

    ASSERT_TRUE(x.request_close("Ondrel"));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('[role=alertdialog]')", 10s)) << body_text();
    // Clicked after this call has answered: the program ends at once and takes the WebDriver session along.
    s().execute(
        "const discard = [...document.querySelectorAll('[role=alertdialog] button')]"
        ".find((b) => b.textContent.trim() === 'Discard');"
        "setTimeout(() => discard.click(), 200); return null;");
    EXPECT_TRUE(window_gone_within(10s));
}

TEST_F(UnsavedWorkTest, APageThatDoesNotAnswerInTimeNeverHoldsTheWindow) {
    sign_in_as_demo();
    // The page is busy for longer than the native side waits: its late "asking" comes too late.
    s().execute(
        "window.__ONDREL_CLOSE_REQUESTED__ = () => { const end = Date.now() + 5000; while (Date.now() < end) {} "
        "return 'asking'; }; return null;");
    XDisplay x(window_->display_name());
    ASSERT_TRUE(x.request_close("Ondrel"));
    EXPECT_TRUE(window_gone_within(4500ms));
}

}  // namespace
}  // namespace ondrel::testing
