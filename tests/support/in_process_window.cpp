/*
 * Builds the shell, the application and the bridge between them in dependency order, inside the
 * test's process. A failed shell leaves only an error text, and run then hands the finished pieces
 * to the event loop.
 */
#include "support/in_process_window.hpp"

#include <cstdlib>

#include "app/shell_services.hpp"
#include "base/assets/embedded_asset_table.hpp"
#include "platform/shell/gtk/gtk_app.hpp"

namespace ondrel::testing {

namespace {

AppPaths paths_under(const std::filesystem::path& root) {
    AppPaths paths;
    paths.data_dir = root / "data/com.ondrel.app";
    paths.cache_dir = root / "cache/com.ondrel.app";
    paths.log_dir = paths.data_dir / "logs";
    paths.temp_dir = root / "tmp";
    return paths;
}

}  // namespace

InProcessWindow::InProcessWindow(const std::filesystem::path& root)
    : display_(root), context_(build_app_context(embedded_asset_table())) {
    // The toolkit reads these variables when it starts, so they are set before the shell is
    // created.
    setenv("DISPLAY", display_.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // A test display has no accessibility bus.
    setenv("NO_AT_BRIDGE", "1", 1);
    auto shell = gtk::create_shell(argc_, argv_);
    if (!shell) {
        // The application and bridge stay null from here, so neither app() nor run() may follow.
        error_ = shell.error();
        return;
    }
    shell_ = std::move(*shell);
    app_ = std::make_unique<App>(*shell_, paths_under(root));
    register_shell_services(services_);
    bridge_ = std::make_unique<Bridge>(*app_, context_.authority, services_);
}

// Members go in reverse order: bridge, application, shell, then the display they draw on.
InProcessWindow::~InProcessWindow() = default;

int InProcessWindow::run(const std::function<void()>& setup) {
    return gtk::run_event_loop(*shell_, context_.config, context_.assets, *bridge_, app_->paths(), setup, {});
}

}  // namespace ondrel::testing
