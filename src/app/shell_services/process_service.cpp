/*
 * Registers the page's commands to quit and to restart the application. Quitting goes through
 * quit_application with the shared service state, restarting directly through the shell.
 */
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/page_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

void register_process_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    // The handler's own copy of state keeps it alive as long as the command exists.
    registry.add_command("process", "exit", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:process|exit");
        // An absent code means 0.
        quit_application(ctx.app, *state, a.get<std::optional<int>>("code").value_or(0));
        return Json(nullptr);
    });
    registry.add_command("process", "restart", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        ctx.app.shell().restart();
        return Json(nullptr);
    });
}

}  // namespace ondrel
