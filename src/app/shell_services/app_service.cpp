// Facts of the application, and listeners for its own events.

#include <cstdlib>
#include <filesystem>

#include "app/app_context.hpp"
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// How the running program was installed: an AppImage says so in its environment, a package lives under
// /usr or /opt; a build run from its own folder has no bundle.
Json bundle_type() {
    if (const char* image = std::getenv("APPIMAGE"); image != nullptr && image[0] != '\0') return "AppImage";
    std::error_code ec;
    const auto program = std::filesystem::canonical("/proc/self/exe", ec).string();
    if (!ec && (program.starts_with("/usr/") || program.starts_with("/opt/"))) return "deb";
    return nullptr;
}

}  // namespace

void register_app_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    const auto fact = [&registry](const char* command, std::string (*value)()) {
        registry.add_command("app", command,
                             [value](ServiceCallContext&, const Json&) -> ServiceResult { return Json(value()); });
    };
    fact("version", [] { return app_config().version; });
    fact("name", [] { return app_config().product_name; });
    fact("identifier", [] { return app_config().identifier; });
    // The shell is this program's own native side: it has the program's version.
    fact("shell_version", [] { return app_config().version; });
    registry.add_command("app", "supports_multiple_windows",
                         [](ServiceCallContext&, const Json&) -> ServiceResult { return Json(true); });
    registry.add_command("app", "bundle_type",
                         [](ServiceCallContext&, const Json&) -> ServiceResult { return bundle_type(); });
    // On Linux the desktop sends the application no events of its own (a mobile system's back button and
    // the like): a listener is kept, never called, until it is removed.
    registry.add_command("app", "register_listener",
                         [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                             const ServiceArgs a(args, "plugin:app|register_listener");
                             const auto event = a.get<std::string>("event");
                             if (!valid_event_name(event)) {
                                 throw ServiceArgumentError(
                                     "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
                             }
                             return Json(state->listeners.add(ctx.window_label, "app:" + event));
                         });
    registry.add_command("app", "remove_listener", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:app|remove_listener");
        a.get<std::string>("event");
        state->listeners.remove(ctx.window_label, a.get<std::uint64_t>("id"));
        return Json(nullptr);
    });
}

}  // namespace ondrel
