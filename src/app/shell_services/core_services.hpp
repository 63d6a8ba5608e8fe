#pragma once
// The shell's core services that the pages use: events, export windows and their handles, app facts.

#include <memory>

#include "app/service_registry.hpp"
#include "app/shell_services/shell_service_state.hpp"

namespace ondrel {

void register_event_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_webview_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_resources_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_app_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_path_service(ServiceRegistry& registry);
// The windows' and their web views' facts as the desktop has them.
void register_window_service(ServiceRegistry& registry);
void register_image_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_menu_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);
void register_tray_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);

// Closes every export window the pages opened, then ends the event loop with `code`.
void quit_application(App& app, ShellServiceState& state, int code);

// Names a page may use for events: letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);
// Events only the native side sends; a page may not emit them.
bool native_only_event(std::string_view name);

}  // namespace ondrel
