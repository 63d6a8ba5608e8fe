#pragma once

#include <functional>
#include <memory>

#include "lib/service_registry.hpp"
#include "lib/shell_services/shell_service_state.hpp"
#include "services/updater/updater.hpp"

namespace ondrel {

// The settings of this build: the configured feed and key, the running version, this executable.
updater::UpdaterSettings configured_updater_settings();

// "updater": check, download, install, download_and_install. `settings` is read at each check.
void register_updater_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state,
                              std::function<updater::UpdaterSettings()> settings = configured_updater_settings);

}  // namespace ondrel
