#pragma once
// The updater's settings of this build, and a window test's own.

#include <functional>
#include <memory>

#include "app/service_registry.hpp"
#include "app/shell_services/shell_service_state.hpp"
#include "services/updater/updater.hpp"

namespace ondrel {

// The settings of this build: the configured feed and key, the running version, this executable.
updater::UpdaterSettings configured_updater_settings();

// The same, except that a window test's own feed and key replace the configured ones: only for a
// program started for automation, and only when ONDREL_TEST_UPDATE_FEED and ONDREL_TEST_UPDATE_PUBKEY
// are both set.
updater::UpdaterSettings automation_updater_settings();

// "updater": check, download, install, download_and_install. `settings` is read at each check.
void register_updater_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state,
                              std::function<updater::UpdaterSettings()> settings = configured_updater_settings);

}  // namespace ondrel
