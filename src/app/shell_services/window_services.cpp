// Export windows the main window opens, the handles that close them, and quitting.

#include <spdlog/spdlog.h>

#include "app/app_context.hpp"
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// Checked against each new window's label below.
constexpr std::string_view kExportPrefix = "pdf-export-";
constexpr std::string_view kAssetPages = "asset://localhost/";

// An export window, closed with its handle or when the application quits.
struct ExportWindow final : Resource {
    ExportWindow(Shell& s, std::string l) : shell(s), label(std::move(l)) {}
    // A failed close is only logged, because this override returns nothing and quitting must go on
    // to the next window.
    void close() override {
        if (auto r = shell.close_window(label); !r)
            spdlog::warn("closing window {} failed: {}", label, r.error().message());
    }
    // Not owned: the shell must outlive each handle that refers to it.
    Shell& shell;
    std::string label;
};

}  // namespace

void register_webview_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    registry.add_command(
        "webview", "create_webview_window", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
            const ServiceArgs a(args, "plugin:webview|create_webview_window");
            // The window's settings are nested under "options", so a second ServiceArgs reads
            // them. Options that are not an object throw, while the checks on their content return
            // errors.
            const Json options = a.value("options");
            if (!options.is_object())
                throw ServiceArgumentError(
                    "invalid args `options` for command `plugin:webview|create_webview_window`: expected an object");
            const ServiceArgs o(options, "plugin:webview|create_webview_window");
            WindowOptions w;
            w.label = o.get<std::string>("label");
            w.url = o.get<std::string>("url");
            w.title = o.get<std::optional<std::string>>("title").value_or("");
            // Without a size the window is 900 by 1200, taller than wide; without "visible" it
            // stays hidden.
            w.width = o.get<std::optional<int>>("width").value_or(900);
            w.height = o.get<std::optional<int>>("height").value_or(1200);
            w.visible = o.get<std::optional<bool>>("visible").value_or(false);
            // Pages open export windows only: their label grants them the export capability, and they show
            // a file of the export folder, never a remote page.
            if (!w.label.starts_with(kExportPrefix))
                return std::unexpected(Json("Window label must start with pdf-export-"));
            if (!w.url.starts_with(kAssetPages))
                return std::unexpected(Json("Export windows show asset-protocol pages only"));
            if (w.width <= 0 || w.height <= 0) return std::unexpected(Json("Window size must be positive"));
            // The window comes first and the handle second, so a failed creation leaves no handle
            // to a window that does not exist.
            if (auto r = ctx.app.shell().create_window(w); !r) return std::unexpected(service_error(r.error()));
            // The handle is filed under the window that asked, not under the new one, so the
            // caller's label and this id go together when closing.
            const auto rid =
                state->resources.add(ctx.window_label, std::make_shared<ExportWindow>(ctx.app.shell(), w.label));
            return Json{{"label", w.label}, {"rid", rid}};
        });
}

void register_resources_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    registry.add_command("resources", "close", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:resources|close");
        const auto rid = a.get<ResourceTable::Rid>("rid");
        // Both the label and the id must fit; a second close of the same id is expected to report
        // it as invalid.
        if (!state->resources.close(ctx.window_label, rid)) {
            return std::unexpected(Json("The resource id " + std::to_string(rid) + " is invalid."));
        }
        return Json(nullptr);
    });
}

void quit_application(App& app, ShellServiceState& state, int code) {
    // Export windows are closed while the shell still runs, before exit is asked for with the
    // given code.
    for (const auto& w : state.resources.all<ExportWindow>()) w->close();
    app.shell().exit(code);
}

}  // namespace ondrel
