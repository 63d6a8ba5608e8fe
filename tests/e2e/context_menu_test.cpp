// The web view's context menu under a real pointer: a right-click on the page outside a field opens no
// menu, while one in a text field opens the editing menu. The clicks go through the X server and the
// toolkit (WebDriver's synthetic clicks reach the page but never the toolkit's menus), and the menu is
// looked for as the window system shows it: a mapped pop-up window on the screen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_pointer.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records where the pointer is in the page and each right-click the page receives.
constexpr const char* kWatchPointer = R"JS(
    window.__e2ePointer = null;
    window.__e2eContextMenus = 0;
    document.addEventListener('mousemove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; }, true);
    document.addEventListener('contextmenu', () => { window.__e2eContextMenus += 1; }, true);
    return null;
)JS";

constexpr const char* kCentreOf = R"JS(
    const r = document.querySelector(arguments[0])?.getBoundingClientRect();
    return r ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;
)JS";

class ContextMenuTest : public WindowTest {
protected:
    // Finds where the page's origin lies on the screen by moving the pointer and asking the page.
    void locate_page() {
        ASSERT_EQ(s().execute(kWatchPointer), Json());
        for (const int step : {0, 7}) {
            pointer_->move_to(400 + step, 300 + step);
        }
        ASSERT_TRUE(s().wait_for("window.__e2ePointer !== null && window.__e2ePointer[0] > 0", 5s));
        const Json at = s().execute("return window.__e2ePointer;");
        offset_x_ = 407 - at[0].get<int>();
        offset_y_ = 307 - at[1].get<int>();
    }

    void right_click(const std::string& selector) {
        const Json centre = s().execute(kCentreOf, Json::array({selector}));
        ASSERT_TRUE(centre.is_array()) << "no " << selector << ": " << body_text();
        pointer_->move_to(centre[0].get<int>() + offset_x_, centre[1].get<int>() + offset_y_);
        pointer_->click(3);
    }

    int context_menus_seen_by_page() { return s().execute("return window.__e2eContextMenus;").get<int>(); }

    // Whether a pop-up shows within `timeout`, looking every 100 ms.
    bool popup_within(std::chrono::milliseconds timeout) {
        for (auto waited = 0ms; waited <= timeout; waited += 100ms) {
            if (screen_->popups_on_screen() > 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void save_screen(const std::string& name) {
        const fs::path artefacts = fs::path(ONDREL_SOURCE_DIR) / "test-artifacts";
        fs::create_directories(artefacts);
        write_file(artefacts / name, pointer_->screen_png(0, 0, 1024, 800));
    }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        pointer_ = std::make_unique<XPointer>(window().display_name());
        screen_ = std::make_unique<XDisplay>(window().display_name());
    }

    std::unique_ptr<XPointer> pointer_;
    std::unique_ptr<XDisplay> screen_;
    int offset_x_ = 0, offset_y_ = 0;
};

TEST_F(ContextMenuTest, OnlyATextFieldOpensAMenu) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email') && !!document.getElementById('auth-title')", 30s)) << body_text();
    locate_page();
    ASSERT_EQ(screen_->popups_on_screen(), 0);

    // On the heading: the page receives the right-click, and no menu opens.
    right_click("#auth-title");
    ASSERT_TRUE(s().wait_for("window.__e2eContextMenus === 1", 5s)) << "the right-click did not reach the page";
    EXPECT_FALSE(popup_within(1500ms)) << "a context menu opened outside a field";
    save_screen("e2e-context-menu-outside-field.png");

    // In the e-mail field: the editing menu opens (which also shows that a menu would have been seen).
    right_click("#email");
    ASSERT_TRUE(s().wait_for("window.__e2eContextMenus === 2", 5s));
    ASSERT_TRUE(popup_within(5000ms)) << "no context menu opened in a text field";
    save_screen("e2e-context-menu-in-field.png");
    pointer_->key("Escape");
    EXPECT_TRUE([&] {
        for (int i = 0; i < 30; ++i) {
            if (screen_->popups_on_screen() == 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }()) << "the menu did not close";
}

}  // namespace
}  // namespace ondrel::testing
