#pragma once
// The real executable in its own folders on a private X display, driven through WebKitWebDriver.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/webdriver_client.hpp"

namespace ondrel::testing {

struct AppWindowOptions {
    std::string binary = ONDREL_BINARY;           // the program to start
    std::map<std::string, std::string> env = {};  // added to (or, empty, removed from) its environment
};

class AppWindow {
public:
    // Starts the program and waits until its page has rendered; a failure throws.
    explicit AppWindow(AppWindowOptions options = {});
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    const TempDir& root() const { return root_; }
    WebDriverSession& session() { return *session_; }
    // The X display the program shows its windows on, for keys typed into native dialogs.
    const std::string& display_name() const { return display_->name(); }
    // The environment the program runs in, for a second start of it.
    std::vector<std::string> environment() const;

    // Ends the program and starts it again on the same folders, as a user's next start would.
    void restart();

    // Queues the answer of the program's next file or folder picker: the picked paths, or none for a cancel.
    void queue_dialog_answer(const std::optional<std::vector<std::string>>& paths);

private:
    void start();

    AppWindowOptions options_;
    TempDir root_;
    std::unique_ptr<VirtualDisplay> display_;
    // Each window test's program is the only one on its own session bus: on a shared one, the program of
    // one test would hand over to that of another.
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<WebDriverServer> server_;
    std::unique_ptr<WebDriverSession> session_;
};

}  // namespace ondrel::testing
