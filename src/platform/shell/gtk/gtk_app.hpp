#pragma once
// The windowed shell on GTK 3 + WebKitGTK.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.hpp"
#include "app/bridge.hpp"
#include "platform/shell/shell.hpp"

namespace ondrel::gtk {

struct WindowedOptions {
    bool automation = false;  // allow a WebDriver session to drive the main view
};

// Opens the display; the error says why it could not.
std::expected<std::unique_ptr<Shell>, std::string> create_shell(int& argc, char**& argv);

// Creates the configured window, runs `setup` once, then runs the event loop. Returns the exit code.
int run_event_loop(Shell& shell, const AppContext& context, const Bridge& bridge, const std::function<void()>& setup,
                   const WindowedOptions& options);

}  // namespace ondrel::gtk
