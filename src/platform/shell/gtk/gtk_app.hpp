#pragma once
// The windowed shell on GTK 3 + WebKitGTK.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/app_config.hpp"
#include "base/app_paths.hpp"
#include "base/assets/embedded_asset_table.hpp"
#include "platform/shell/page_calls.hpp"
#include "platform/shell/shell.hpp"

namespace ondrel::gtk {

class SingleInstance;

struct WindowedOptions {
    bool automation = false;             // allow a WebDriver session to drive the main view
    SingleInstance* instance = nullptr;  // asked by later starts to show the main window
};

// Opens the display; the error says why it could not.
std::expected<std::unique_ptr<Shell>, std::string> create_shell(int& argc, char**& argv);

// Creates the configured window, runs `setup` once, then runs the event loop; every call from a page goes
// to `calls`. Returns the exit code.
int run_event_loop(Shell& shell, const AppConfig& config, const EmbeddedAssetTable& assets, const PageCalls& calls,
                   const AppPaths& paths, const std::function<void()>& setup, const WindowedOptions& options);

}  // namespace ondrel::gtk
