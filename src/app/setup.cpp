/*
 * Builds the menu bar from the configuration and prepares the application: shared sidecar state
 * first, then the menu, then three sweeps of leftover files handed to the task runner. A menu that
 * cannot be set throws before a sweep is started.
 */
#include "app/setup.hpp"

#include <stdexcept>

#include "app/shell_services/updater_service.hpp"
#include "services/pdf/execute/run_folder.hpp"
#include "services/pdf_export/sweep.hpp"
#include "services/sidecar_store/registry.hpp"
#include "services/updater/updater.hpp"

namespace ondrel {

AppMenu build_app_menu(const AppConfig& config) {
    AppMenu menu;
    menu.about = AboutMetadata{config.version, config.about_authors, config.copyright};
    menu.submenus = {
        Submenu{"File", {MenuItem::Quit}},
        Submenu{"Edit", {MenuItem::Cut, MenuItem::Copy, MenuItem::Paste, MenuItem::SelectAll}},
        Submenu{"Help", {MenuItem::About}},
    };
    return menu;
}

void setup_app(App& app, const AppConfig& config) {
    const AppMenu menu = build_app_menu(config);
    app.state().manage(std::make_shared<SidecarRegistry>());
    app.state().manage(std::make_shared<SidecarCachePolicy>());
    if (auto ok = app.shell().set_app_menu(menu); !ok) {
        throw std::runtime_error("failed to set app menu: " + ok.error().message());
    }
    // The task captures `app` by reference, as the next one does, so the app must outlive both.
    app.tasks().spawn([&app] { sweep_pdf_export_cache(app.paths()); });
    // What killed runs and downloads left behind is taken away now, not only when the next one needs room.
    app.tasks().spawn([&app] { pdf::sweep_run_folders_at_start(app.paths().temp_dir); });
    // Captures nothing: the install target is read from the updater settings when the task runs.
    app.tasks().spawn([] { updater::sweep_unfinished_downloads(configured_updater_settings().install_target); });
}

}  // namespace ondrel
