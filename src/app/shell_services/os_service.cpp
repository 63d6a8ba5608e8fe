/*
 * Registers read-only commands that each answer one field of current_os_info() as JSON and ignore
 * their arguments. The info is asked for on each call, not at registration.
 */
#include "app/shell_services/page_services.hpp"
#include "platform/os/os_info.hpp"

namespace ondrel {

using json::Json;

void register_os_service(ServiceRegistry& registry) {
    // The handler copies the function pointer, so it outlives this helper; value must be a lambda
    // without captures to convert to one.
    const auto fact = [&registry](const char* command, Json (*value)(const OsInfo&)) {
        registry.add_command("os", command, [value](ServiceCallContext&, const Json&) -> ServiceResult {
            return value(current_os_info());
        });
    };
    fact("platform", [](const OsInfo& i) { return Json(i.platform); });
    fact("os_type", [](const OsInfo& i) { return Json(i.os_type); });
    fact("family", [](const OsInfo& i) { return Json(i.family); });
    fact("arch", [](const OsInfo& i) { return Json(i.arch); });
    fact("exe_extension", [](const OsInfo& i) { return Json(i.exe_extension); });
    fact("version", [](const OsInfo& i) { return Json(i.version); });
    fact("locale", [](const OsInfo& i) { return i.locale ? Json(*i.locale) : Json(nullptr); });
}

}  // namespace ondrel
