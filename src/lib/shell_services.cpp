/*
 * Adds the service names one by one, so the list's order is the registration order.
 */
#include "lib/shell_services.hpp"

namespace ondrel {

void register_shell_services(ServiceRegistry& registry) {
    for (const char* name :
         {"sentry", "log", "opener", "os", "store", "dialog", "clipboard-manager", "updater", "process"}) {
        registry.add_service(name);
    }
}

}  // namespace ondrel
