/*
 * Lets pages listen for events and send them. Listeners are kept in the shared state under the
 * calling window's label, while events go out through the app to every page or through the shell
 * to one label. Each command checks the event's name first, and the two that send then refuse the
 * names kept for the native side before they read the payload.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

// The empty name needs its own test because all_of holds for an empty range. The `unsigned char`
// parameter matters too: std::isalnum is undefined for the negative values a plain char can have.
bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

bool native_only_event(std::string_view name) {
    // The page trusts these payloads (paths of written files): only the native side may send them.
    static constexpr std::array<std::string_view, 5> kNative = {"fs-plan-step-progress", "organize-execution-completed",
                                                                "organize-execution-failed",
                                                                "organize-execution-timed-out", "pdf-edit-completed"};
    return std::find(kNative.begin(), kNative.end(), name) != kNative.end() || name.starts_with("file-bank:") ||
           name.starts_with("log://");
}

namespace {

std::string event_arg(const ServiceArgs& a) {
    auto event = a.get<std::string>("event");
    if (!valid_event_name(event)) {
        throw ServiceArgumentError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return event;
}

}  // namespace

void register_event_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    registry.add_command("event", "listen", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:event|listen");
        // The page gets the listener's id and gives it back as `eventId` to unlisten.
        return Json(state->listeners.add(ctx.window_label, event_arg(a)));
    });
    registry.add_command("event", "unlisten", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:event|unlisten");
        // Called only for its check, which throws on a malformed name; the removal itself goes by
        // window label and id.
        event_arg(a);
        // Removing a listener that is already gone is no error: the page may unlisten twice.
        state->listeners.remove(ctx.window_label, a.get<std::uint64_t>("eventId"));
        return Json(nullptr);
    });
    registry.add_command("event", "emit", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:event|emit");
        const auto event = event_arg(a);
        if (native_only_event(event))
            return std::unexpected(Json("Event " + event + " is sent by the application only"));
        ctx.app.emit(event, a.value("payload"));
        return Json(nullptr);
    });
    // The target is a window's label, or {"kind", "label"}: "Any" reaches every page, the other kinds the
    // window or web view of that label (each window here holds one web view of its own label).
    registry.add_command("event", "emit_to", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:event|emit_to");
        const auto event = event_arg(a);
        if (native_only_event(event))
            return std::unexpected(Json("Event " + event + " is sent by the application only"));
        const Json target = a.value("target");
        // Stays empty only for the kind "Any", which is what sends the event to every page below.
        std::optional<std::string> label;
        if (target.is_string()) {
            label = target.get<std::string>();
        } else if (target.is_object()) {
            const ServiceArgs t(target, "plugin:event|emit_to");
            const auto kind = t.get<std::string>("kind");
            if (kind != "Any") {
                static constexpr std::array<std::string_view, 4> kLabelled = {"AnyLabel", "App", "Window", "Webview"};
                // The four listed kinds and "WebviewWindow" are treated alike: each needs a
                // `label`, and the kind has no further effect.
                if (std::find(kLabelled.begin(), kLabelled.end(), kind) == kLabelled.end() && kind != "WebviewWindow") {
                    throw ServiceArgumentError(
                        "invalid args `target` for command `plugin:event|emit_to`: unknown kind " + kind);
                }
                label = t.get<std::string>("label");
            }
        } else {
            throw ServiceArgumentError(
                "invalid args `target` for command `plugin:event|emit_to`: expected a label or an object");
        }
        if (!label) {
            ctx.app.emit(event, a.value("payload"));
        } else {
            ctx.app.shell().emit_to(*label, event, a.value("payload"));
        }
        return Json(nullptr);
    });
}

}  // namespace ondrel
