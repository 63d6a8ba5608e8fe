#pragma once

#include "lib/service_registry.hpp"

namespace ondrel {

// The shell services, in their fixed order: sentry, log, opener, os, store, dialog,
// clipboard-manager, updater, process.
void register_shell_services(ServiceRegistry& registry);

}  // namespace ondrel
