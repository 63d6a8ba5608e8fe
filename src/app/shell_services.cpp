/*
 * Fills one registry with the shell services in a fixed order. The services that keep listeners or
 * handles share the single state object made here, which is how the menu service can find a
 * picture that the image service stored.
 */
#include "app/shell_services.hpp"

#include "app/shell_services/core_services.hpp"
#include "app/shell_services/page_services.hpp"
#include "app/shell_services/store_service.hpp"
#include "app/shell_services/updater_service.hpp"

namespace ondrel {

void register_shell_services(ServiceRegistry& registry, std::function<updater::UpdaterSettings()> updater_settings) {
    auto state = std::make_shared<ShellServiceState>();
    register_sentry_service(registry);
    // Pages may not log through the shell: no window is granted "log", so it has no commands.
    registry.add_service("log");
    register_opener_service(registry);
    register_os_service(registry);
    register_store_service(registry, state);
    register_dialog_service(registry);
    register_clipboard_service(registry);
    register_updater_service(registry, state, std::move(updater_settings));
    register_process_service(registry, state);

    // The core services come after the nine that the header lists, so the documented order of
    // those stays as it is.
    register_event_service(registry, state);
    register_webview_service(registry, state);
    register_resources_service(registry, state);
    register_app_service(registry, state);
    register_path_service(registry);
    register_window_service(registry);
    register_image_service(registry, state);
    register_menu_service(registry, state);
    register_tray_service(registry, state);
}

}  // namespace ondrel
