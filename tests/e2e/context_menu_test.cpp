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

// Counts the right-clicks the page receives.
constexpr const char* kCountContextMenus = R"JS(
    window.__e2eContextMenus = 0;
    document.addEventListener('contextmenu', () => { window.__e2eContextMenus += 1; }, true);
    return null;
)JS";

class ContextMenuTest : public WindowTest {
protected:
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
        write_file(artefacts / name, pointer().screen_png(0, 0, 1024, 800));
    }

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        screen_ = std::make_unique<XDisplay>(window().display_name());
    }

    std::unique_ptr<XDisplay> screen_;
};

TEST_F(ContextMenuTest, OnlyATextFieldOpensAMenu) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email') && !!document.getElementById('auth-title')", 30s))
        << body_text();
    ASSERT_EQ(s().execute(kCountContextMenus), Json());
    ASSERT_EQ(screen_->popups_on_screen(), 0);

    // On the heading: the page receives the right-click, and no menu opens.
    pointer_click("#auth-title", 3);
    ASSERT_TRUE(s().wait_for("window.__e2eContextMenus === 1", 5s)) << "the right-click did not reach the page";
    EXPECT_FALSE(popup_within(1500ms)) << "a context menu opened outside a field";
    save_screen("e2e-context-menu-outside-field.png");

    // In the e-mail field: the editing menu opens (which also shows that a menu would have been seen).
    pointer_click("#email", 3);
    ASSERT_TRUE(s().wait_for("window.__e2eContextMenus === 2", 5s));
    ASSERT_TRUE(popup_within(5000ms)) << "no context menu opened in a text field";
    save_screen("e2e-context-menu-in-field.png");
    pointer().key("Escape");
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
