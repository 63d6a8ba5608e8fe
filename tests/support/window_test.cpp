#include "support/window_test.hpp"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

namespace {

constexpr std::string_view kLoopback = "http://127.0.0.1:";

// Calls the prototype's value setter to get past a setter that a page framework puts on the
// element itself, as React does to track values; after a plain assignment it would see no change.
// Returns null on success, or text naming the first id not found.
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

// Removes earlier marks before setting the new one, so the attribute selects a single element. The
// trimmed text has to match in full, and the first match wins.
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

void WindowTest::TearDown() {
    // gtest calls TearDown even when SetUp failed, so window_ may still be null here.
    if (!HasFailure() || !window_) return;
    const auto tail = [](const std::filesystem::path& file) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return std::string();
        const std::string text = read_file(file);
        // Keeps the end of a long log: of 10000 bytes, the first 4000 are left out.
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    };
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(window_->root().path(), ec)) {
        const auto name = entry.path().filename().string();
        if (name == "ondrel.log" || name == "webdriver.log")
            std::cerr << "--- " << entry.path().string() << "\n" << tail(entry.path()) << "\n";
    }
}

// dump() leaves the text quoted and escaped, so line breaks show as \n and a failure message stays
// on one line.
std::string WindowTest::body_text() { return s().execute("return document.body.innerText;").dump(); }

std::string WindowTest::window_theme() {
    // Asks the application through WebKit's script message handler. A rejected message also calls
    // done, so its error text comes back as the result instead of the script waiting for its
    // timeout.
    const Json theme = s().execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.ondrel.postMessage({key: 'plugin:window|theme', args: '{}'})
          .then((reply) => done(JSON.parse(reply).value), (e) => done(String(e)));
    )JS");
    return theme.is_string() ? theme.get<std::string>() : theme.dump();
}

Json WindowTest::buttons_under_notices(const std::string& buttons) {
    // The comparisons are strict, so boxes that only touch do not overlap: a notice ending at 100
    // leaves a button starting at 100 free. offsetParent is null under display: none, which drops
    // hidden buttons.
    return s().execute(R"JS(
        const over = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const notices = [...document.querySelectorAll('.toasts li')].map((n) => n.getBoundingClientRect());
        return [...document.querySelectorAll(arguments[0])]
          .filter((b) => b.offsetParent && notices.some((n) => over(n, b.getBoundingClientRect())))
          .map((b) => b.textContent);
    )JS",
                       Json::array({buttons}));
}

void WindowTest::fill_inputs(const Json& values_by_id) {
    ASSERT_EQ(s().execute(kFillInputs, Json::array({values_by_id})), Json()) << body_text();
}

// `ready` is a JavaScript expression that becomes true once the signed-in page is showing.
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
    // The page may redraw between finding and clicking, which makes the element id stale, so each
    // attempt looks the element up again. Five attempts have four pauses of 200 ms between them;
    // the last exception goes to the caller.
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
    // dump() turns both strings into quoted, escaped JavaScript literals, so quotation marks in a
    // name cannot break the expression.
    const std::string probe = "[...document.querySelectorAll(" + Json(selector).dump() +
                              ")].some((e) => e.textContent.trim() === " + Json(text).dump() + ")";
    ASSERT_TRUE(s().wait_for(probe, timeout)) << "no " << selector << " named " << text << ": " << body_text();
    // CSS cannot select by text, so the script finds the element and marks it with an attribute
    // that click_css can use.
    ASSERT_EQ(s().execute(kMarkByText, Json::array({selector, text})), true);
    click_css("[data-e2e-target]");
}

void WindowTest::process_until(const std::string& ready, int rounds) {
    // The condition is tested before each run, so nothing is processed when it already holds. It
    // must yield a real boolean, as get<bool>() throws on other types. Running out of rounds is
    // not reported; the caller has to check.
    for (int i = 0; i < rounds && !s().execute("return " + ready + ";").get<bool>(); ++i) {
        backend_->control("POST", "pipeline/run", {{"orgId", backend_->org_id()}});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

void WindowTest::add_folder_to_chat(const std::filesystem::path& folder, int count) {
    // Queued before the clicks, so the answer is already there when the application asks for a
    // folder.
    window_->queue_dialog_answer(std::vector<std::string>{folder.string()});
    click_css(".attach-menu button");
    click_text("button, [role=menuitem]", "Add Folder");
    click_text("button", "Process", std::chrono::seconds(30));
    // For a count of 3 this looks for "3 file(s) ready". A summary not yet on the page reads as ''
    // and gives false, not a script error.
    const std::string ready = "(document.querySelector('.file-bank-summary')?.innerText ?? '').includes('" +
                              std::to_string(count) + " file(s) ready')";
    process_until(ready, 120);
    ASSERT_TRUE(s().wait_for(ready, std::chrono::seconds(30)))
        << s().execute("return document.querySelector('.file-bank-panel')?.innerText;").dump();
}

XPointer& WindowTest::pointer() {
    if (!pointer_) pointer_ = std::make_unique<XPointer>(window_->display_name());
    return *pointer_;
}

void WindowTest::pointer_click(const std::string& selector, unsigned int button) {
    // Scrolling comes first because the rectangle is relative to the viewport and would be out of
    // date after it.
    const Json centre = s().execute(R"JS(
        const e = document.querySelector(arguments[0]);
        if (!e) return null;
        e.scrollIntoView({block: 'center'});
        const r = e.getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    )JS",
                                    Json::array({selector}));
    ASSERT_TRUE(centre.is_array()) << "no " << selector << ": " << body_text();
    pointer_click_at(centre[0].get<int>(), centre[1].get<int>(), button);
}

void WindowTest::pointer_click_at(int page_x, int page_y, unsigned int button) {
    // Measured on the first click and then reused, so it holds only while the window stays in
    // place.
    if (!page_origin_) {
        // Where the page's origin lies on the screen: move the pointer and ask the page where it is.
        ASSERT_EQ(s().execute("window.__e2ePointer = null; document.addEventListener('mousemove', (e) => { "
                              "window.__e2ePointer = [e.clientX, e.clientY]; }, true); return null;"),
                  Json());
        pointer().move_to(400, 300);
        // A second, different position makes sure the pointer really moves, even if it already
        // stood at the first; without movement the page gets no mousemove.
        pointer().move_to(407, 307);
        ASSERT_TRUE(
            s().wait_for("window.__e2ePointer !== null && window.__e2ePointer[0] > 0", std::chrono::seconds(5)));
        const Json at = s().execute("return window.__e2ePointer;");
        // If the page reports 387, 257 for the screen point 407, 307, its origin is 20, 50, and
        // the page point 10, 10 is clicked at 30, 60.
        page_origin_ = std::pair{407 - at[0].get<int>(), 307 - at[1].get<int>()};
    }
    pointer().move_to(page_x + page_origin_->first, page_y + page_origin_->second);
    pointer().click(button);
}

void WindowTest::screenshot(const std::string& name) {
    // The first frame callback runs before a paint and the nested one in the next frame, so
    // pending changes are drawn before the capture.
    s().execute_async(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
    const std::string png = s().screenshot_png();
    // Checks the PNG signature before writing, so other data fails the test and leaves no file.
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "not a PNG screenshot";
    const std::filesystem::path artefacts = std::filesystem::path(ONDREL_SOURCE_DIR) / "test-artifacts";
    std::filesystem::create_directories(artefacts);
    write_file(artefacts / name, png);
}

}  // namespace ondrel::testing
