#pragma once
// A test of the real window against the local stand-in backend the page was built for: the program, its
// backend, signing in, filling and clicking the page's controls, and screenshots saved as artefacts.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "support/app_window.hpp"
#include "support/stand_in_backend.hpp"
#include "support/x_pointer.hpp"

namespace ondrel::testing {

class WindowTest : public ::testing::Test {
protected:
    // Starts the stand-in on the page's port and the program; a failure fails the test.
    void SetUp() override;
    // After a failure, the end of the program's own log and of the WebDriver log (the program's output).
    void TearDown() override;

    // How the program is started: a test may give it another binary or more environment.
    virtual AppWindowOptions window_options() { return {}; }

    WebDriverSession& s() { return window_->session(); }
    StandInBackend& backend() { return *backend_; }
    AppWindow& window() { return *window_; }

    // The page's visible text, for failure messages.
    std::string body_text();
    // The texts of the shown buttons matching `buttons` that a notice lies over (a click there would not
    // reach them).
    Json buttons_under_notices(const std::string& buttons);
    // What the window says of its theme ("light" or "dark"): the toolkit's own, which draws its menu bar;
    // a failed call's text otherwise.
    std::string window_theme();

    // Types into React-controlled inputs, by element id, the way a keyboard would.
    void fill_inputs(const Json& values_by_id);

    // Signs in through the sign-in form and waits until `ready` (a script expression) holds.
    void sign_in(const std::string& email, const std::string& password,
                 const std::string& ready = "!!document.querySelector('.sidebar .account-trigger')");
    void sign_in_as_demo(const std::string& ready = "!!document.querySelector('.sidebar .account-trigger')");

    // Clicks the element that matches now: a view that re-renders can replace an element between finding
    // and clicking it, so a stale element is looked up again a few times.
    void click_css(const std::string& selector);
    // Clicks the first element matching `selector` whose trimmed text is `text`, once it is there.
    void click_text(const std::string& selector, const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Runs the stand-in's processing, as its worker would, until `ready` (a script expression) holds or
    // `rounds` half-second rounds have passed; the caller checks `ready`.
    void process_until(const std::string& ready, int rounds = 60);
    // Adds `folder` to the open chat through its attach menu, processes it and waits until its `count` files
    // are ready.
    void add_folder_to_chat(const std::filesystem::path& folder, int count);

    // Clicks the centre of the element with the real X pointer, as a user's mouse would: through the window
    // system and the toolkit. WebDriver's synthesized click can hang the web process (it did on a view
    // with a sticky header) and never reaches the toolkit's own menus. `button`: 1 left, 3 right.
    void pointer_click(const std::string& selector, unsigned int button = 1);
    // Clicks a point of the page (in its own pixels, from its top left corner) with the real X pointer.
    void pointer_click_at(int page_x, int page_y, unsigned int button = 1);
    XPointer& pointer();

    // Saves what the window shows after the next two frames as test-artifacts/<name>.
    void screenshot(const std::string& name);

    std::unique_ptr<StandInBackend> backend_;
    std::unique_ptr<AppWindow> window_;

private:
    std::unique_ptr<XPointer> pointer_;
    std::optional<std::pair<int, int>> page_origin_;
};

}  // namespace ondrel::testing
