#pragma once
// The shell's "store" service: the page's key-value files.

#include <memory>

#include "app/service_registry.hpp"
#include "app/shell_services/shell_service_state.hpp"

namespace ondrel {

// "store": the page's key-value store files ("auth.bin", "user-settings.json") in the app data folder.
void register_store_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state);

}  // namespace ondrel
