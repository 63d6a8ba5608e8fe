/*
 * Lets a page read and write the clipboard as text through the shell. Both commands turn a shell
 * failure into an error value for the page. On success a read answers the text and a write answers
 * null, since it has nothing else to tell.
 */
#include "app/shell_services/page_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

void register_clipboard_service(ServiceRegistry& registry) {
    registry.add_command("clipboard-manager", "read_text", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        auto text = ctx.app.shell().read_clipboard_text();
        if (!text) return std::unexpected(service_error(text.error()));
        return Json(*text);
    });
    registry.add_command("clipboard-manager", "write_text",
                         [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                             const ServiceArgs a(args, "plugin:clipboard-manager|write_text");
                             if (auto r = ctx.app.shell().write_clipboard_text(a.get<std::string>("text")); !r) {
                                 return std::unexpected(service_error(r.error()));
                             }
                             return Json(nullptr);
                         });
}

}  // namespace ondrel
