#pragma once
// The shell services registered at start-up, one file each.

#include <memory>
#include <string_view>

#include "app/command_authority.hpp"
#include "app/service_registry.hpp"
#include "app/shell_services/shell_service_state.hpp"

namespace ondrel {

void register_sentry_service(ServiceRegistry& registry);
void register_opener_service(ServiceRegistry& registry);
void register_os_service(ServiceRegistry& registry);
void register_dialog_service(ServiceRegistry& registry);
void register_clipboard_service(ServiceRegistry& registry);
void register_process_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);

// Within the opener's scope: no deny value matches and an allow value does. The scheme is compared
// in lower case; "*" matches any run of characters, "/" included.
bool url_in_scope(const ScopeValues& scope, std::string_view url);

}  // namespace ondrel
