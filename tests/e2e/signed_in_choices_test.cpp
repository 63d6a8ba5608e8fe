// Language and theme changed from the sidebar's account menu in the page that has just signed in: the
// user stays signed in, on the same view, and the stored session and settings are all kept; the window's
// own menu bar takes the theme too.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/pdf_fixtures.hpp"
#include "support/window_test.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each channel in the bottom or the top third: a dark or a light theme's face, not a blend of both.
bool dark(unsigned long colour) {
    return ((colour >> 16) & 0xff) < 0x60 && ((colour >> 8) & 0xff) < 0x60 && (colour & 0xff) < 0x60;
}
bool light(unsigned long colour) {
    return ((colour >> 16) & 0xff) >= 0xc0 && ((colour >> 8) & 0xff) >= 0xc0 && (colour & 0xff) >= 0xc0;
}

class SignedInChoicesTest : public WindowTest {
protected:
    // Account menu → `submenu` → `item`, by the names the user reads.
    void choose(const std::string& submenu, const std::string& item) {
        click_css(".sidebar .account-trigger");
        click_text("[role=menuitem]", submenu);
        click_text("[role=menuitemradio]", item);
        // The next choice starts from a closed menu: on a busy machine the menu could still be open, and the
        // next click on its trigger then closed it instead.
        for (int i = 0; i < 3 && s().execute("return !!document.querySelector('[role=menu]');").get<bool>(); ++i) {
            s().execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return null;");
            (void)s().wait_for("!document.querySelector('[role=menu]')", 3s);
        }
        ASSERT_TRUE(s().wait_for("!document.querySelector('[role=menu]')", 5s)) << body_text();
    }

    bool still_signed_in() {
        return s().wait_for(
            "location.pathname === '/' && !!document.querySelector('.sidebar .account-trigger')"
            " && !document.getElementById('email')",
            5s);
    }
};

TEST_F(SignedInChoicesTest, ChangingLanguageAndThemeRightAfterSigningInKeepsTheSession) {
    // A fresh sign-in in this very page (no reload since), as a new user meets it.
    sign_in(backend_->demo_email(), backend_->demo_password());
    s().execute("window.__sameDocument = true; return null;");
    const fs::path auth_bin = window_->root() / "data/com.ondrel.app/auth.bin";
    ASSERT_TRUE(fs::exists(auth_bin));

    choose("Language", "Español");
    ASSERT_TRUE(s().wait_for("document.documentElement.lang === 'es'", 10s));
    ASSERT_TRUE(still_signed_in()) << body_text();
    ASSERT_TRUE(s().wait_for("!!document.querySelector('nav[aria-label=\"Navegación principal\"]')", 10s))
        << body_text();
    screenshot("e2e-signed-in-language-es.png");

    choose("Idioma", "简体中文");
    ASSERT_TRUE(s().wait_for("document.documentElement.lang === 'zh'", 10s));
    ASSERT_TRUE(still_signed_in()) << body_text();

    choose("主题", "深色");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", 10s));
    ASSERT_TRUE(still_signed_in()) << body_text();
    // All of it happened without a new document: nothing restarted the page behind the user's back.
    EXPECT_EQ(s().execute("return window.__sameDocument === true;"), true);
    screenshot("e2e-signed-in-language-zh-dark.png");

    // Nothing stored was lost: the session is still in the shell's store and the settings file has both
    // choices, so a reload comes back signed in, in the chosen language and theme.
    const std::string stored = read_file(auth_bin);
    EXPECT_NE(stored.find("access_token"), std::string::npos);
    const Json settings = Json::parse(read_file(window_->root() / "data/com.ondrel.app/user-settings.json"));
    EXPECT_EQ(settings.value("app-locale", ""), "zh");
    EXPECT_EQ(settings.value("vite-ui-theme", ""), "dark");
    s().execute("window.location.reload(); return null;");
    ASSERT_TRUE(s().wait_for("!window.__sameDocument && !!document.querySelector('.sidebar .account-trigger')", 30s))
        << body_text();
    EXPECT_EQ(s().execute("return location.pathname;"), "/");
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "zh");
}

// The menu bar is the toolkit's: it follows the theme the page applies, and the window says so.
TEST_F(SignedInChoicesTest, TheWindowsMenuBarFollowsTheThemeChosenInTheAccountMenu) {
    sign_in_as_demo();
    XDisplay x(window_->display_name());
    const auto windows = x.windows_titled("Ondrel");
    ASSERT_EQ(windows.size(), 1u);
    const unsigned long window = windows.front();
    // A stretch of the bar right of its last title ("Help"), where it shows only its background.
    const auto bar = [&] { return x.mean_colour(window, 400, 6, 12).value_or(0x808080); };
    const auto settles = [&](bool want_dark) {
        for (int i = 0; i < 100; ++i) {
            if (want_dark ? dark(bar()) : light(bar())) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    ASSERT_TRUE(settles(false)) << std::hex << bar();
    EXPECT_EQ(window_theme(), "light");

    const struct {
        const char* item;
        const char* page;
        bool dark;
    } choices[] = {{"Dark", "dark", true},
                   {"Light", "light", false},
                   {"Dark", "dark", true},
                   {"System", "light", false}};
    for (const auto& choice : choices) {
        choose("Theme", choice.item);
        ASSERT_TRUE(s().wait_for(std::string("document.documentElement.className === '") + choice.page + "'", 10s));
        EXPECT_TRUE(settles(choice.dark)) << choice.item << ": " << std::hex << bar();
        EXPECT_EQ(window_theme(), choice.dark ? "dark" : "light") << choice.item;
        if (choice.dark) {
            screenshot("e2e-dark-theme-page.png");
            const auto png = x.window_png(window);
            ASSERT_TRUE(png.has_value());
            write_file(fs::path(ONDREL_SOURCE_DIR) / "test-artifacts" / "e2e-dark-theme-window.png", *png);
        }
    }
}

// A chat with files attached, in a second tab: each change of language, to 简体中文 and back, keeps its
// file panel and its Attach button there at once, without a change of view.
TEST_F(SignedInChoicesTest, ChangingLanguageWithFilesAttachedKeepsTheChatsFilePanelAndAttach) {
    const fs::path folder = window_->root().path() / "Clients" / "Lin 2025";
    fs::create_directories(folder);
    write_pdf(folder / "w2.pdf", {612});
    write_pdf(folder / "receipt.pdf", {500});
    sign_in_as_demo("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')");
    s().click(s().find_css(".tab-bar-new"));
    ASSERT_TRUE(s().wait_for("document.querySelectorAll('[role=tab]').length === 2", 10s)) << body_text();
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.chat-view .chat-textarea:not([disabled])')", 30s))
        << body_text();
    add_folder_to_chat(folder, 2);
    s().execute("window.__sameDocument = true; return null;");

    constexpr const char* kChatWhole =
        "!!document.querySelector('.chat-view .file-bank-panel') && "
        "!!document.querySelector('.chat-view .attach-menu button:not([disabled])') && "
        "!!document.querySelector('.chat-view .chat-textarea')";
    const auto shown = [&] {
        return s()
            .execute(
                "return ['file-bank-panel', 'attach-menu', 'chat-textarea'].map((c) => c + ': ' + "
                "document.querySelectorAll('.chat-view .' + c).length).join(', ');")
            .dump();
    };
    const struct {
        const char* submenu;
        const char* item;
        const char* lang;
    } switches[] = {{"Language", "简体中文", "zh"}, {"语言", "English", "en"}, {"Language", "简体中文", "zh"}};
    for (const auto& change : switches) {
        choose(change.submenu, change.item);
        ASSERT_TRUE(s().wait_for(std::string("document.documentElement.lang === '") + change.lang + "'", 10s));
        // At once: the first frames after the change, not after a later render.
        EXPECT_TRUE(s().wait_for(kChatWhole, 2s)) << change.lang << ": " << shown();
    }
    EXPECT_EQ(s().execute("return window.__sameDocument === true;"), true);
    screenshot("e2e-signed-in-chinese-chat-with-files.png");
}

}  // namespace
}  // namespace ondrel::testing
