/*
 * Starts the real program for a window test and keeps it under WebDriver control. The constructor
 * prepares private folders, a virtual display and a session bus, and then start() builds an
 * environment from them, launches the driver server and opens a session on it. The display, bus
 * and folders last for the object's lifetime, while restart() replaces only the server and
 * session, so data saved by the first run is there for the second.
 */
#include "support/app_window.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "support/child_process.hpp"

namespace ondrel::testing {

namespace fs = std::filesystem;

AppWindow::AppWindow(AppWindowOptions options) : options_(std::move(options)) {
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "cache");
    fs::create_directories(root_ / "tmp");
    display_ = std::make_unique<VirtualDisplay>(root_.path());
    bus_ = std::make_unique<SessionBus>(root_.path());
    // Checked before start(), because environment() passes the bus address on to the program.
    if (!bus_->started()) throw std::runtime_error("no session bus");
    start();
}

void AppWindow::restart() {
    // The session goes before the server it was opened on; the destructor keeps the same order.
    session_.reset();
    server_.reset();
    start();
}

std::vector<std::string> AppWindow::environment() const {
    std::map<std::string, std::string> changes{{"DISPLAY", display_->name()},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"XDG_DATA_HOME", (root_ / "data").string()},
                                               {"XDG_CACHE_HOME", (root_ / "cache").string()},
                                               {"TMPDIR", (root_ / "tmp").string()},
                                               {"NO_AT_BRIDGE", "1"},
                                               {"ONDREL_TEST_DIALOG_ANSWERS", (root_ / "dialog-answers").string()}};
    // Applied last, so a test's own value wins over the defaults above.
    for (const auto& [name, value] : options_.env) changes[name] = value;
    return environment_with(changes);
}

void AppWindow::start() {
    const auto env = environment();
    // A loaded machine (many web views starting at once) can make the first session attempt fail.
    for (int attempt = 1; attempt <= 3 && !session_; ++attempt) {
        try {
            server_ = std::make_unique<WebDriverServer>(env, root_.path());
            session_ =
                std::make_unique<WebDriverSession>(*server_, options_.binary, std::vector<std::string>{"--automation"});
        } catch (const std::exception& e) {
            // session_ is still null after a throw, so the loop goes on, and the next attempt gets
            // a fresh server. The third failure is rethrown with the driver's log.
            server_.reset();
            if (attempt == 3) {
                throw std::runtime_error(std::string("no WebDriver session: ") + e.what() + "\n" +
                                         read_file(root_ / "webdriver.log"));
            }
        }
    }
    // Rendered by the page's views, not only painted by its first script: a test acts on the views.
    if (!session_->wait_for("document.getElementById('root')?.childElementCount > 0 &&"
                            " performance.getEntriesByName('views-painted').length > 0",
                            std::chrono::seconds(30))) {
        throw std::runtime_error("the page did not render");
    }
}

void AppWindow::queue_dialog_answer(const std::optional<std::vector<std::string>>& paths) {
    const nlohmann::json line = paths.has_value() ? nlohmann::json(*paths) : nlohmann::json(nullptr);
    // Each answer is one JSON line, such as `["/a/b"]` for a pick or `null` for a cancel.
    // Appending keeps earlier answers queued, and the temporary stream closes, and so flushes, at
    // the end of this statement.
    std::ofstream(root_ / "dialog-answers", std::ios::app) << line.dump() << '\n';
}

AppWindow::~AppWindow() {
    session_.reset();
    server_.reset();
}

}  // namespace ondrel::testing
