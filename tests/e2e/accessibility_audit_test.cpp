// axe-core over every view of the real window: no violation of impact "serious" or worse, one main
// landmark and a level-one heading on each, the sign-in view before signing in and each view of the
// sidebar after it, in the light and the dark theme.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/axe_audit.hpp"
#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

struct View {
    const char* name;
    const char* link;   // the sidebar's link to it; empty for the view shown at the start
    const char* ready;  // a script expression that holds once the view is drawn
};

const View kViews[] = {
    {"chat", "", "!!document.querySelector('.chat-view .chat-textarea:not([disabled])')"},
    {"organize-files", "/organize-files", "!!document.querySelector('.organize-files-view')"},
    {"tax-document-receipt", "/tax-document-receipt", "!!document.querySelector('.tdr-view')"},
    {"markdown-editor", "/markdown-editor", "!!document.querySelector('.cm-content')"},
    {"settings", "/settings", "!!document.querySelector('.settings-page')"},
};

class AccessibilityAuditTest : public WindowTest {
protected:
    // The view's landmarks and headings, and axe's grave findings, for one failure message.
    void audit(const std::string& name) {
        EXPECT_EQ(s().execute("return document.querySelectorAll('main, [role=main]').length;"), 1) << name;
        EXPECT_GE(s().execute("return document.querySelectorAll('h1').length;").get<int>(), 1) << name;
        EXPECT_EQ(grave_axe_violations(s()), std::vector<std::string>{}) << name;
    }

    void visit_every_view(const std::string& theme) {
        for (const auto& view : kViews) {
            if (*view.link != '\0') click_css(std::string(".sidebar a[href='") + view.link + "']");
            ASSERT_TRUE(s().wait_for(view.ready, 20s)) << view.name << ": " << body_text();
            screenshot("e2e-audit-" + theme + "-" + view.name + ".png");
            audit(view.name);
            // Check boxes take the theme's colours: never the toolkit's white square on a dark page.
            const Json boxes = s().execute(
                "return [...document.querySelectorAll('input[type=checkbox]')].filter((b) => b.offsetParent)"
                ".map((b) => getComputedStyle(b).backgroundColor);");
            for (const auto& colour : boxes) {
                EXPECT_NE(colour, "rgb(255, 255, 255)") << view.name;
            }
            if (std::string(view.name) == "markdown-editor") {
                EXPECT_FALSE(boxes.empty());
            }
        }
    }
};

TEST_F(AccessibilityAuditTest, EveryViewInBothThemesHasNoGraveViolation) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", 30s)) << body_text();
    screenshot("e2e-audit-light-sign-in.png");
    audit("sign-in");

    sign_in_as_demo(kViews[0].ready);
    visit_every_view("light");

    // The dark theme, chosen in the account menu as a person would.
    click_css(".sidebar a[href='/']");
    click_css(".sidebar .account-trigger");
    click_text("[role=menuitem]", "Theme");
    click_text("[role=menuitemradio]", "Dark");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", 10s));
    s().execute(
        "document.activeElement?.blur(); document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return "
        "null;");
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=menu]')", 10s)) << body_text();
    visit_every_view("dark");
}

}  // namespace
}  // namespace ondrel::testing
