#include "support/window_test.hpp"

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

namespace {

constexpr std::string_view kLoopback = "http://127.0.0.1:";

constexpr const char* kFillInputs = R"JS(
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    for (const [id, value] of Object.entries(arguments[0])) {
        const input = document.getElementById(id);
        if (!input) return 'no input ' + id;
        setValue.call(input, value);
        input.dispatchEvent(new Event('input', {bubbles: true}));
    }
    return null;
)JS";

constexpr const char* kMarkByText = R"JS(
    const [selector, text] = arguments;
    const found = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
    if (!found) return false;
    document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
    found.setAttribute('data-e2e-target', '');
    return true;
)JS";

}  // namespace

void WindowTest::SetUp() {
    const std::string url = ONDREL_PAGE_BACKEND_URL;
    ASSERT_TRUE(url.starts_with(kLoopback)) << "the page was not built for the local stand-in backend: '" << url << "'";
    try {
        backend_ = std::make_unique<StandInBackend>(
            StandInOptions{.port = url.substr(kLoopback.size()), .publishable_key = ONDREL_PAGE_BACKEND_KEY});
        window_ = std::make_unique<AppWindow>(window_options());
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

std::string WindowTest::body_text() { return s().execute("return document.body.innerText;").dump(); }

void WindowTest::fill_inputs(const Json& values_by_id) {
    ASSERT_EQ(s().execute(kFillInputs, Json::array({values_by_id})), Json()) << body_text();
}

void WindowTest::sign_in(const std::string& email, const std::string& password, const std::string& ready) {
    ASSERT_TRUE(s().wait_for("!!document.getElementById('email')", std::chrono::seconds(30))) << body_text();
    fill_inputs(Json{{"email", email}, {"password", password}});
    click_css("button[type=submit]");
    ASSERT_TRUE(s().wait_for(ready, std::chrono::seconds(30))) << body_text();
}

void WindowTest::sign_in_as_demo(const std::string& ready) {
    sign_in(backend_->demo_email(), backend_->demo_password(), ready);
}

void WindowTest::click_css(const std::string& selector) {
    for (int attempt = 1;; ++attempt) {
        try {
            s().click(s().find_css(selector));
            return;
        } catch (const std::exception&) {
            if (attempt == 5) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

void WindowTest::click_text(const std::string& selector, const std::string& text, std::chrono::milliseconds timeout) {
    const std::string probe = "[...document.querySelectorAll(" + Json(selector).dump() + ")].some((e) => e.textContent.trim() === " +
                              Json(text).dump() + ")";
    ASSERT_TRUE(s().wait_for(probe, timeout)) << "no " << selector << " named " << text << ": " << body_text();
    ASSERT_EQ(s().execute(kMarkByText, Json::array({selector, text})), true);
    click_css("[data-e2e-target]");
}

void WindowTest::screenshot(const std::string& name) {
    s().execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    const std::string png = s().screenshot_png();
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "not a PNG screenshot";
    const std::filesystem::path artefacts = std::filesystem::path(ONDREL_SOURCE_DIR) / "test-artifacts";
    std::filesystem::create_directories(artefacts);
    write_file(artefacts / name, png);
}

}  // namespace ondrel::testing
