/*
 * Builds the menu and prepares the app at startup: shared state is registered first, then the menu
 * is set, then two cleanup sweeps are spawned as tasks. A menu that cannot be set throws, and in
 * that case neither sweep starts.
 */
#include "lib/setup.hpp"

#include <stdexcept>

#include "lib/shell_services/updater_service.hpp"
#include "services/pdf_export/sweep.hpp"
#include "services/updater/updater.hpp"
#include "services/sidecar_store/registry.hpp"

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
    // The sweep runs as a task so that setup does not wait for it; the app is captured by
    // reference and must outlive it.
    app.tasks().spawn([&app] { sweep_pdf_export_cache(app); });
    // What a killed download left beside the program is taken away now.
    app.tasks().spawn([] { updater::sweep_unfinished_downloads(configured_updater_settings().install_target); });
}

}  // namespace ondrel
