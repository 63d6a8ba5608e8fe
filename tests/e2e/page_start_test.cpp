// The page's start in the real window: without a session the first script paints the sign-in form and
// the views, loaded afterwards through the program's scheme under its security policy, take it over;
// with a stored session the start goes to the workspace and no sign-in form is painted. Where the machine
// has no GPU device, the page's processes paint on the CPU.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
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

// The environments of the program's web processes: those that inherited its data folder.
std::vector<std::vector<std::string>> web_process_environments(const std::filesystem::path& data_home) {
    std::vector<std::vector<std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (read_file(entry.path() / "comm").rfind("WebKitWebProces", 0) != 0) continue;
        std::vector<std::string> variables;
        const std::string environ = read_file(entry.path() / "environ");
        for (std::size_t at = 0; at < environ.size();) {
            const std::size_t end = environ.find('\0', at);
            variables.push_back(environ.substr(at, end - at));
            at = end == std::string::npos ? environ.size() : end + 1;
        }
        if (std::ranges::find(variables, "XDG_DATA_HOME=" + data_home.string()) != variables.end())
            found.push_back(std::move(variables));
    }
    return found;
}

TEST_F(PageStartTest, WhereNoGpuDeviceIsThePagesProcessPaintsOnTheCpu) {
    if (std::filesystem::exists("/dev/dri") || std::filesystem::exists("/dev/nvidiactl"))
        GTEST_SKIP() << "this machine has a GPU device; WebKit chooses how its pages are painted";
    ASSERT_TRUE(
        s().wait_for("performance.getEntriesByName('sign-in-form-painted').length > 0", std::chrono::seconds(30)))
        << body_text();
    const auto environments = web_process_environments(window().root() / "data");
    ASSERT_FALSE(environments.empty()) << "no web process of the program found";
    for (const auto& variables : environments) {
        EXPECT_NE(std::ranges::find(variables, "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"), variables.end());
    }
}

}  // namespace
}  // namespace ondrel::testing
