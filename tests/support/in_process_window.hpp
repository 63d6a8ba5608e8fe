#pragma once
// The windowed shell and the application in the test's own process, set up as the program sets them up,
// on a display of the test's: for window tests that reach into the shell instead of driving the program.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.hpp"
#include "app/bridge.hpp"
#include "app/service_registry.hpp"
#include "base/app_paths.hpp"
#include "commands/app.hpp"
#include "platform/shell/shell.hpp"
#include "support/virtual_display.hpp"

namespace ondrel::testing {

class InProcessWindow {
public:
    // Points the toolkit at a display (the one in DISPLAY, else a private one logging under `root`),
    // opens the shell and makes the application with its folders under `root`. Variables the toolkit
    // or the script engine read at start go in the environment before this.
    explicit InProcessWindow(const std::filesystem::path& root);
    ~InProcessWindow();
    InProcessWindow(const InProcessWindow&) = delete;
    InProcessWindow& operator=(const InProcessWindow&) = delete;

    // Empty when the shell opened, else why it did not; nothing below may be used then.
    const std::string& error() const { return error_; }
    App& app() { return *app_; }
    const AppContext& context() const { return context_; }

    // Opens the main window, runs `setup` once on the window thread, then the event loop until the
    // application exits; answers its exit code.
    int run(const std::function<void()>& setup);

private:
    VirtualDisplay display_;
    int argc_ = 1;
    char name_[7] = "ondrel";
    char* args_[2] = {name_, nullptr};
    char** argv_ = args_;
    AppContext context_;
    ServiceRegistry services_;
    std::string error_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<App> app_;
    std::unique_ptr<Bridge> bridge_;
};

}  // namespace ondrel::testing
