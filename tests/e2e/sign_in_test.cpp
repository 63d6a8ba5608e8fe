// The page's main road in the real window: the guard, signing in against the stand-in backend the page
// was built for, the session kept in the shell's store across a reload, and signing out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/window_test.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

class SignInTest : public WindowTest {
protected:
    std::string path() {
        const std::string url = s().current_url();
        return url.substr(std::string("ondrel://localhost").size());
    }

    void sign_in(const std::string& password) { sign_in_as(backend_->demo_email(), password); }

    void sign_in_as(const std::string& email, const std::string& password) {
        fill_inputs(Json{{"email", email}, {"password", password}});
        click_css("button[type=submit]");
    }

    // Opens the corner menu whose button is named `menu` and picks `item`, with clicks as a mouse gives them:
    // the menu opens on the press of the button, which a script's click() does not make.
    void focus_corner_button(const std::string& name) {
        ASSERT_TRUE(
            s().wait_for("[...document.querySelectorAll('.auth-corner button')].some((b) => b.textContent.trim() === " +
                             Json(name).dump() + ")",
                         std::chrono::seconds(10)));
        ASSERT_EQ(s().execute("const b = [...document.querySelectorAll('.auth-corner button')].find((b) => "
                              "b.textContent.trim() === arguments[0]);"
                              " b.focus(); return document.activeElement === b;",
                              Json::array({name})),
                  true);
    }

    std::string focused_text() {
        const Json text = s().execute("return document.activeElement?.textContent.trim() ?? null;");
        return text.is_string() ? text.get<std::string>() : "";
    }

    void choose(const std::string& menu, const std::string& item) {
        click_text(".auth-corner button", menu, std::chrono::seconds(10));
        click_text("[role=menuitemradio]", item, std::chrono::seconds(10));
    }
};

TEST_F(SignInTest, LanguageAndThemeChosenOnTheSignInViewStayAfterSigningInAndARestart) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "en");

    choose("Switch language", "Español");
    ASSERT_TRUE(s().wait_for("document.getElementById('auth-title')?.textContent === 'Iniciar sesión'",
                             std::chrono::seconds(10)));
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "es");
    choose("Cambiar tema", "Oscuro");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", std::chrono::seconds(10)));

    sign_in(backend_->demo_password());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.sidebar')", std::chrono::seconds(20)))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "es");
    EXPECT_EQ(s().execute("return document.documentElement.className;"), "dark");

    // Both choices live in the shell's settings file, which the next start reads.
    const Json settings = Json::parse(read_file(window_->root() / "data/com.ondrel.app/user-settings.json"));
    EXPECT_EQ(settings.value("app-locale", ""), "es");
    EXPECT_EQ(settings.value("vite-ui-theme", ""), "dark");

    window_->restart();
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.sidebar')", std::chrono::seconds(30)))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "es");
    EXPECT_EQ(s().execute("return document.documentElement.className;"), "dark");
}

// A colour no dark theme shows: each channel in the top quarter (the toolkit's and the light page's
// backgrounds are near white; a display's bare stipple averages mid grey).
bool light(unsigned long colour) {
    return ((colour >> 16) & 0xff) >= 0xc0 && ((colour >> 8) & 0xff) >= 0xc0 && (colour & 0xff) >= 0xc0;
}

TEST_F(SignInTest, WithTheDarkThemeChosenTheNextStartShowsNoLightFrameBeforeTheForm) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));
    choose("Toggle theme", "Dark");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", std::chrono::seconds(10)));
    // The next start reads the choice from the shell's settings file, written a moment after the choice.
    const auto settings_file = window_->root() / "data/com.ondrel.app/user-settings.json";
    const auto stored = [&] {
        std::error_code ec;
        if (!std::filesystem::exists(settings_file, ec)) return false;
        const Json settings = Json::parse(read_file(settings_file), nullptr, false);
        return settings.is_object() && settings.value("vite-ui-theme", "") == "dark";
    };
    for (int i = 0; i < 100 && !stored(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(stored()) << read_file(settings_file);
    // The first script paints by the copy in the web view's local storage, which the engine writes to disk
    // a moment later again: a start before that paints the default first.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // From before the next start until its form is there, a square of every window of the program below its
    // menu bar (the toolkit's own), where the page shows, as often as the display gives it.
    std::atomic<bool> done{false};
    std::set<unsigned long> seen;
    std::string trace;
    int frames = 0;
    std::thread watch([&] {
        XDisplay x(window_->display_name());
        while (!done.load()) {
            for (const auto w : x.windows_titled("Ondrel")) {
                if (const auto colour = x.mean_colour(w, 40, 80, 8)) {
                    if (seen.insert(*colour).second) trace += std::to_string(w) + ":" + std::to_string(*colour) + " ";
                    ++frames;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    window_->restart();
    const bool form = s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30));
    done = true;
    watch.join();
    ASSERT_TRUE(form) << body_text();
    EXPECT_EQ(s().execute("return document.documentElement.className;"), "dark");
    ASSERT_GT(frames, 0);
    for (const auto colour : seen) EXPECT_FALSE(light(colour)) << std::hex << colour << " " << trace;
    screenshot("e2e-sign-in-dark-start.png");

    // The window's own widgets started in the stored theme too (on the start colour the menu bar shows
    // light titles); a change of theme then gives the bar the new theme's face, not the start colour.
    EXPECT_EQ(window_theme(), "dark");
    choose("Toggle theme", "Light");
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'light'", std::chrono::seconds(10)));
    EXPECT_EQ(window_theme(), "light");
    XDisplay x(window_->display_name());
    const auto windows = x.windows_titled("Ondrel");
    ASSERT_EQ(windows.size(), 1u);
    // Right of the bar's last title ("Help"), where it shows only its background, once it is drawn again.
    unsigned long bar = 0;
    for (int i = 0; i < 100 && !light(bar); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bar = x.mean_colour(windows.front(), 400, 6, 12).value_or(0);
    }
    EXPECT_TRUE(light(bar)) << std::hex << bar;
}

TEST_F(SignInTest, TheCornerMenusOpenMoveAndChooseByKeyboard) {
    const std::string down = "\uE015", enter = "\uE007", escape = "\uE00C";
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));

    // The down arrow opens the languages on the first; another moves on; Escape closes and gives the focus back.
    focus_corner_button("Switch language");
    s().press_keys({down});
    ASSERT_TRUE(
        s().wait_for("document.activeElement?.getAttribute('role') === 'menuitemradio'", std::chrono::seconds(10)))
        << body_text();
    EXPECT_EQ(focused_text(), "English");
    s().press_keys({down});
    ASSERT_TRUE(s().wait_for("document.activeElement?.textContent.trim() === 'Español'", std::chrono::seconds(10)))
        << focused_text();
    screenshot("e2e-sign-in-language-menu-by-keyboard.png");
    s().press_keys({escape});
    ASSERT_TRUE(s().wait_for("!document.querySelector('[role=menu]')", std::chrono::seconds(10)));
    EXPECT_EQ(focused_text(), "Switch language");
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "en");

    // Enter opens it again; down and Enter choose Español.
    s().press_keys({enter});
    ASSERT_TRUE(s().wait_for("document.activeElement?.textContent.trim() === 'English'", std::chrono::seconds(10)))
        << focused_text();
    s().press_keys({down, enter});
    ASSERT_TRUE(s().wait_for("document.getElementById('auth-title')?.textContent === 'Iniciar sesión'",
                             std::chrono::seconds(10)))
        << body_text();
    EXPECT_EQ(s().execute("return document.documentElement.lang;"), "es");

    // The theme menu the same way, now in Spanish: Enter, down to Oscuro (Dark), Enter.
    focus_corner_button("Cambiar tema");
    s().press_keys({enter});
    ASSERT_TRUE(
        s().wait_for("document.activeElement?.getAttribute('role') === 'menuitemradio'", std::chrono::seconds(10)))
        << body_text();
    s().press_keys({down});
    ASSERT_TRUE(s().wait_for("document.activeElement?.textContent.trim() === 'Oscuro'", std::chrono::seconds(10)))
        << focused_text();
    screenshot("e2e-sign-in-theme-menu-by-keyboard.png");
    s().press_keys({enter});
    ASSERT_TRUE(s().wait_for("document.documentElement.className === 'dark'", std::chrono::seconds(10)));
}

TEST_F(SignInTest, SignsInKeepsTheSessionInTheShellStoreAndSignsOut) {
    // Without a session the guard sends every route to the sign-in view.
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));
    EXPECT_EQ(path(), "/sign-in");
    EXPECT_EQ(s().text(s().find_css("#auth-title")), "Sign in");

    sign_in("not-the-password");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.toast-title')", std::chrono::seconds(20)));
    EXPECT_EQ(s().text(s().find_css(".toast-title")), "Invalid Credentials");
    EXPECT_EQ(path(), "/sign-in");

    sign_in(backend_->demo_password());
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.sidebar')", std::chrono::seconds(20)))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(path(), "/");
    EXPECT_EQ(s().execute("return document.querySelectorAll('#main-content').length;"), 1);

    // The credentials live in the shell's private store file, never in the window's local storage.
    const fs::path auth_bin = window_->root() / "data/com.ondrel.app/auth.bin";
    ASSERT_TRUE(fs::exists(auth_bin));
    struct stat st {};
    ASSERT_EQ(::stat(auth_bin.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s().execute("return Object.keys(localStorage).filter((k) => k.startsWith('sb-')).length;"), 0);

    // A reload restores the session from the store, on any route.
    s().execute("window.location.assign('/settings'); return null;");
    ASSERT_TRUE(
        s().wait_for("location.pathname === '/settings' && !!document.querySelector('.sidebar')"
                     " && !!document.querySelector('#main-content h1')",
                     std::chrono::seconds(20)));
    EXPECT_EQ(s().text(s().find_css("#main-content h1")), "Settings");

    s().click(s().find_css(".sidebar .account-trigger"));
    ASSERT_TRUE(
        s().wait_for("!!document.querySelector('[role=menuitem].menu-item-warning')", std::chrono::seconds(10)));
    EXPECT_EQ(s().text(s().find_css("[role=menuitem].menu-item-warning")), "Sign Out");
    s().click(s().find_css("[role=menuitem].menu-item-warning"));
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(20)));
    EXPECT_EQ(path(), "/sign-in");
    s().execute("window.location.assign('/'); return null;");
    ASSERT_TRUE(s().wait_for("location.pathname === '/sign-in' && !!document.getElementById('email')",
                             std::chrono::seconds(20)));
}

TEST_F(SignInTest, SignUpWithAnExistingAddressLooksLikeANewAccountAndResetSendsAMail) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));
    s().click(s().find_css("a[href='/sign-up']"));
    ASSERT_TRUE(s().wait_for("!!document.getElementById('confirm-password')", std::chrono::seconds(10)));
    fill_inputs(Json{{"email", backend_->demo_email()},
                     {"password", "another-password-1"},
                     {"confirm-password", "another-password-2"}});
    s().click(s().find_css("button[type=submit]"));
    ASSERT_TRUE(s().wait_for("!!document.getElementById('confirm-password-error')", std::chrono::seconds(10)));
    EXPECT_EQ(s().text(s().find_css("#confirm-password-error")), "Passwords do not match");

    fill_inputs(Json{{"confirm-password", "another-password-1"}});
    s().click(s().find_css("button[type=submit]"));
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.toast-title')", std::chrono::seconds(20)));
    EXPECT_EQ(s().text(s().find_css(".toast-title")), "Account created!");
    EXPECT_EQ(s().text(s().find_css(".toast-text")), "Verification email sent to " + backend_->demo_email() + ".");
    EXPECT_EQ(s().execute("return document.getElementById('email').value;"), "");
    // Back at the sign-in view two seconds later.
    ASSERT_TRUE(s().wait_for("location.pathname === '/sign-in'", std::chrono::seconds(10)));

    s().click(s().find_css("a[href='/forgot-password']"));
    ASSERT_TRUE(s().wait_for("document.getElementById('auth-title')?.textContent === 'Reset Your Password'",
                             std::chrono::seconds(10)));
    fill_inputs(Json{{"email", backend_->demo_email()}});
    s().click(s().find_css("button[type=submit]"));
    ASSERT_TRUE(s().wait_for("document.getElementById('auth-title')?.textContent === 'Check Your Email'",
                             std::chrono::seconds(20)));
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.toast-title')].map((t) => t.textContent).pop();"),
              "Reset email sent!");
}

TEST_F(SignInTest, WithoutAnOrganisationTheSetupViewShowsAndAFailedListIsNotTakenForNone) {
    backend_->control("POST", "users", {{"email", "no-org@example.test"}, {"password", "no-org-password-1"}});
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30)));
    sign_in_as("no-org@example.test", "no-org-password-1");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.org-state h1')", std::chrono::seconds(20)))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().text(s().find_css(".org-state h1")), "No organization yet");
    // Never a dead end: trying again, signing out, the language and the theme.
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.org-state button')].map((b) => b.textContent);"),
              Json::array({"Try again", "Sign Out", "Language", "Theme"}));

    backend_->control(
        "POST", "faults",
        {{"pathPrefix", "/rest/v1/orgs"}, {"method", "GET"}, {"status", 500}, {"body", {{"message", "down"}}}});
    s().execute("window.location.reload(); return null;");
    ASSERT_TRUE(
        s().wait_for("document.querySelector('.org-state h1')?.textContent === 'Organizations could not be loaded'",
                     std::chrono::seconds(20)))
        << s().execute("return document.body.innerText;").dump();
    EXPECT_EQ(s().execute("return [...document.querySelectorAll('.org-state button')].map((b) => b.textContent);"),
              Json::array({"Try again", "Sign Out", "Language", "Theme"}));
}

TEST_F(SignInTest, UnknownRouteShowsThePageNotFoundText) {
    s().execute("window.location.assign('/no-such-view'); return null;");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.route-error')", std::chrono::seconds(20)));
    EXPECT_EQ(s().text(s().find_css(".route-error h1")), "Page not found");
    EXPECT_EQ(s().execute("return document.querySelectorAll('.route-error button').length;"), 0);
}

}  // namespace
}  // namespace ondrel::testing
