// Tray icons. A Linux desktop shows them only where a status-notifier host runs; without one every
// tray command says so.

#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"
#include "platform/desktop/status_notifier.hpp"

namespace ondrel {

using json::Json;

namespace {

constexpr const char* kNoHost = "This desktop shows no tray icons: no status-notifier host runs on the session bus";
// The refusal used when a host does run, so tray commands fail on such a desktop too, with another
// reason.
constexpr const char* kNotOffered = "Ondrel shows no tray icon: the window and its menus offer everything it does";

// The array size must match the names: one too many does not compile, and one too few leaves a
// null pointer that would be registered as a command.
constexpr std::array<const char*, 12> kCommands = {"new",
                                                   "get_by_id",
                                                   "remove_by_id",
                                                   "set_icon",
                                                   "set_menu",
                                                   "set_tooltip",
                                                   "set_title",
                                                   "set_visible",
                                                   "set_temp_dir_path",
                                                   "set_icon_as_template",
                                                   "set_icon_with_as_template",
                                                   "set_show_menu_on_left_click"};

}  // namespace

// The state parameter is unnamed because no tray command creates or looks up a resource.
void register_tray_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState>) {
    for (const char* command : kCommands) {
        registry.add_command("tray", command, [](ServiceCallContext&, const Json&) -> ServiceResult {
            // The host is looked for at each call, not at registration, so the message follows a
            // host that starts or stops while the application runs.
            return std::unexpected(Json(status_notifier_host_running() ? kNotOffered : kNoHost));
        });
    }
}

}  // namespace ondrel
