#include "app/shell_services/page_services.hpp"
#include "app/shell_services/service_args.hpp"
#include "services/sentry/page_bridge.hpp"

namespace ondrel {

using json::Json;

// The page's crash-report client sends through here; the native client scrubs and sends on.
void register_sentry_service(ServiceRegistry& registry) {
    registry.add_command("sentry", "envelope", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:sentry|envelope");
        if (auto r = sentry::forward_page_envelope(a.get<std::string>("envelope")); !r) {
            return std::unexpected(service_error(r.error()));
        }
        return Json(nullptr);
    });
    // One breadcrumb, or (`breadcrumbs`) the page's breadcrumbs of a while in one call.
    registry.add_command("sentry", "breadcrumb", [](ServiceCallContext&, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:sentry|breadcrumb");
        const bool batch = args.is_object() && args.contains("breadcrumbs");
        if (auto r = batch ? sentry::add_page_breadcrumbs(a.value("breadcrumbs"))
                           : sentry::add_page_breadcrumb(a.value("breadcrumb"));
            !r) {
            return std::unexpected(service_error(r.error()));
        }
        return Json(nullptr);
    });
}

}  // namespace ondrel
