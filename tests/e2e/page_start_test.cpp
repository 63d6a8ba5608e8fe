// The page's start in the real window: without a session the first script paints the sign-in form and
// the views, loaded afterwards through the program's scheme under its security policy, take it over;
// with a stored session the start goes to the workspace and no sign-in form is painted.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/window_test.hpp"

namespace ondrel::testing {
namespace {

class PageStartTest : public WindowTest {
protected:
    int marks(const std::string& name) {
        return s().execute("return performance.getEntriesByName(arguments[0]).length;", Json::array({name})).get<int>();
    }
};

// The theme menu's button is the views' own: the painted form has only the language menu's.
constexpr const char* kViewsTookOver = "document.querySelectorAll('.auth-corner button').length === 2";

TEST_F(PageStartTest, WithoutASessionTheFirstScriptPaintsTheFormAndTheViewsLoadedThroughTheSchemeTakeItOver) {
    ASSERT_TRUE(
        s().wait_for("performance.getEntriesByName('sign-in-form-painted').length > 0", std::chrono::seconds(30)))
        << body_text();
    ASSERT_TRUE(s().wait_for(kViewsTookOver, std::chrono::seconds(30))) << body_text();
    EXPECT_EQ(s().execute("return location.href;"), "ondrel://localhost/sign-in");
    EXPECT_EQ(s().execute("return document.querySelectorAll('.auth-page').length;"), 1);
    EXPECT_EQ(s().text(s().find_css("#auth-title")), "Sign in");

    // Every script and style sheet the page named came from the program's own scheme, the views' chunk
    // (preloaded as the entry imports it) among them.
    const Json scripts =
        s().execute("return [...document.querySelectorAll('script[src], link[href]')].map((e) => e.src || e.href);");
    ASSERT_TRUE(scripts.is_array());
    bool views_chunk = false;
    for (const auto& name : scripts) {
        const std::string url = name.get<std::string>();
        EXPECT_TRUE(url.starts_with("ondrel://localhost/assets/")) << url;
        views_chunk = views_chunk || (url.find("/assets/start_page-") != std::string::npos && url.ends_with(".js"));
    }
    EXPECT_TRUE(views_chunk) << scripts.dump();
    screenshot("e2e-page-start-sign-in-form.png");

    // The form the views took over works: a wrong password gets the backend's answer.
    fill_inputs(Json{{"email", backend_->demo_email()}, {"password", "not-the-password"}});
    click_css("button[type=submit]");
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.toast-title')", std::chrono::seconds(20))) << body_text();
    EXPECT_EQ(s().text(s().find_css(".toast-title")), "Invalid Credentials");
}

TEST_F(PageStartTest, WithAStoredSessionTheStartGoesToTheWorkspaceWithoutPaintingTheForm) {
    sign_in_as_demo();
    window_->restart();
    ASSERT_TRUE(s().wait_for("!!document.querySelector('.sidebar .account-trigger')", std::chrono::seconds(30)))
        << body_text();
    EXPECT_EQ(marks("sign-in-form-painted"), 0);
    EXPECT_EQ(s().execute("return document.querySelectorAll('#email').length;"), 0);
    EXPECT_EQ(s().execute("return location.pathname;"), "/");
}

}  // namespace
}  // namespace ondrel::testing
