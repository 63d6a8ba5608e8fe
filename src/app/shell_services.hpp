#pragma once
// Registering the shell services the page may call.

#include <functional>

#include "app/service_registry.hpp"
#include "app/shell_services/updater_service.hpp"

namespace ondrel {

// The shell services, in their fixed order: sentry, log, opener, os, store, dialog,
// clipboard-manager, updater, process.
// `updater_settings` gives the updater its feed, key and target at each check.
void register_shell_services(ServiceRegistry& registry,
                             std::function<updater::UpdaterSettings()> updater_settings = configured_updater_settings);

}  // namespace ondrel
