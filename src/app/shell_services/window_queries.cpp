// The windows and web views as the desktop has them: sizes, places, states and screens, each asked of
// the shell when the page asks. A window is the caller's own unless the arguments name another.

#include <algorithm>

#include "app/app_context.hpp"
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// Takes only the corner of the rectangle; size takes the extent, so one ScreenRect serves both
// kinds of answer.
Json position(const ScreenRect& r) { return Json{{"x", r.x}, {"y", r.y}}; }
Json size(const ScreenRect& r) { return Json{{"width", r.width}, {"height", r.height}}; }

// Builds the one monitor shape that the four monitor commands share. An empty name becomes null,
// and workArea nests its own position and size beside those of the full area.
Json monitor_json(const MonitorInfo& m) {
    return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
                {"size", size(m.area)},
                {"position", position(m.area)},
                {"workArea", {{"position", position(m.work_area)}, {"size", size(m.work_area)}}},
                {"scaleFactor", m.scale_factor}};
}

// A label in the arguments wins; without one the caller's window is meant. Commands that act on a
// window use this too, so a page can name a window other than its own.
std::string label_of(const ServiceCallContext& ctx, const ServiceArgs& a) {
    return a.get<std::optional<std::string>>("label").value_or(ctx.window_label);
}

// The shared path of the queries about one window: resolve the label, fetch a fresh WindowInfo,
// then let answer pick its part. A failed lookup returns the shell's error and answer is not
// called.
template <class Answer>
ServiceResult with_window(ServiceCallContext& ctx, const Json& args, const std::string& key, Answer&& answer) {
    const ServiceArgs a(args, key);
    auto info = ctx.app.shell().window_info(label_of(ctx, a));
    if (!info) return std::unexpected(service_error(info.error()));
    return answer(*info);
}

// Names of a mobile system's own, which a Linux window does not have.
ServiceResult no_such_thing(const char* what) { return std::unexpected(Json(std::string(what))); }

}  // namespace

void register_window_service(ServiceRegistry& registry) {
    // Registers a query that reads one value from WindowInfo. The value parameter is a plain
    // function pointer, so the lambdas passed below must capture nothing. The registry reference
    // is used only while registering; the handlers copy value and key because they outlive this
    // function.
    const auto fact = [&registry](const char* command, Json (*value)(const WindowInfo&)) {
        const std::string key = std::string("plugin:window|") + command;
        registry.add_command("window", command, [value, key](ServiceCallContext& ctx, const Json& args) {
            return with_window(ctx, args, key, [value](const WindowInfo& w) -> ServiceResult { return value(w); });
        });
    };
    // Takes no label, since it answers for the whole application and not for one window.
    registry.add_command("window", "get_all_windows", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        return Json(ctx.app.shell().window_labels());
    });
    fact("scale_factor", [](const WindowInfo& w) { return Json(w.scale_factor); });
    // Inner and outer are separate rectangles of WindowInfo, so the position and size commands
    // must each read from the matching one.
    fact("inner_position", [](const WindowInfo& w) { return position(w.inner); });
    fact("outer_position", [](const WindowInfo& w) { return position(w.outer); });
    fact("inner_size", [](const WindowInfo& w) { return size(w.inner); });
    fact("outer_size", [](const WindowInfo& w) { return size(w.outer); });
    fact("is_fullscreen", [](const WindowInfo& w) { return Json(w.fullscreen); });
    fact("is_minimized", [](const WindowInfo& w) { return Json(w.minimized); });
    fact("is_maximized", [](const WindowInfo& w) { return Json(w.maximized); });
    fact("is_focused", [](const WindowInfo& w) { return Json(w.focused); });
    fact("is_decorated", [](const WindowInfo& w) { return Json(w.decorated); });
    fact("is_resizable", [](const WindowInfo& w) { return Json(w.resizable); });
    // A window the user may resize the window manager also lets them maximise.
    fact("is_maximizable", [](const WindowInfo& w) { return Json(w.resizable); });
    // A constant, with no field read, but the window is still looked up first, so an unknown label
    // can fail here as in the other queries.
    fact("is_minimizable", [](const WindowInfo&) { return Json(true); });
    fact("is_closable", [](const WindowInfo& w) { return Json(w.closable); });
    fact("is_visible", [](const WindowInfo& w) { return Json(w.visible); });
    fact("is_enabled", [](const WindowInfo& w) { return Json(w.enabled); });
    fact("title", [](const WindowInfo& w) { return Json(w.title); });
    // WindowInfo holds a flag, and the page gets one of two words; there is no third answer for a
    // system theme.
    fact("theme", [](const WindowInfo& w) { return Json(w.dark_theme ? "dark" : "light"); });
    fact("is_always_on_top", [](const WindowInfo& w) { return Json(w.always_on_top); });
    registry.add_command("window", "current_monitor", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:window|current_monitor");
        const auto m = ctx.app.shell().monitor_of_window(label_of(ctx, a));
        if (!m) return std::unexpected(service_error(m.error()));
        // The result has two layers: a failed query was returned above, while a window on no known
        // monitor answers null.
        return *m ? monitor_json(**m) : Json(nullptr);
    });
    registry.add_command("window", "primary_monitor", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        const auto all = ctx.app.shell().monitors();
        if (!all) return std::unexpected(service_error(all.error()));
        // Takes the first monitor marked primary. If none is marked, or the list is empty, the
        // answer is null and not an error.
        const auto it = std::find_if(all->begin(), all->end(), [](const MonitorInfo& m) { return m.primary; });
        return it == all->end() ? Json(nullptr) : monitor_json(*it);
    });
    registry.add_command("window", "available_monitors", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        const auto all = ctx.app.shell().monitors();
        if (!all) return std::unexpected(service_error(all.error()));
        // Starts as an array so that an empty monitor list answers [] and not null.
        Json out = Json::array();
        for (const auto& m : *all) out.push_back(monitor_json(m));
        return out;
    });
    registry.add_command(
        "window", "monitor_from_point", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
            const ServiceArgs a(args, "plugin:window|monitor_from_point");
            // Read as double, so a point with fractions is compared as it is and not rounded onto
            // a neighbouring monitor.
            const auto x = a.get<double>("x");
            const auto y = a.get<double>("y");
            const auto all = ctx.app.shell().monitors();
            if (!all) return std::unexpected(service_error(all.error()));
            for (const auto& m : *all) {
                // Left and top edges belong to a monitor, right and bottom edges do not. With two
                // 1920 wide monitors side by side at x 0 and 1920, the point x = 1920 fails 1920 <
                // 0 + 1920 and falls to the second. Where areas overlap, the first in the list
                // wins.
                if (x >= m.area.x && x < m.area.x + m.area.width && y >= m.area.y && y < m.area.y + m.area.height) {
                    return monitor_json(m);
                }
            }
            // A point outside all monitors, such as a gap beside a smaller screen, is a valid
            // question with the answer null.
            return Json(nullptr);
        });
    registry.add_command("window", "cursor_position", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        const auto p = ctx.app.shell().cursor_position();
        if (!p) return std::unexpected(service_error(p.error()));
        // The shell gives a pair, x first and y second.
        return Json{{"x", p->first}, {"y", p->second}};
    });
    // Registered so that the page gets an error that explains itself; the command never succeeds.
    registry.add_command("window", "activity_name", [](ServiceCallContext&, const Json&) {
        return no_such_thing("A Linux window has no activity: activities are Android's");
    });
    registry.add_command("window", "scene_identifier", [](ServiceCallContext&, const Json&) {
        return no_such_thing("A Linux window has no scene: scenes are iOS's");
    });
    registry.add_command("window", "internal_toggle_maximize",
                         [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                             const ServiceArgs a(args, "plugin:window|internal_toggle_maximize");
                             // Asks the shell to flip the state instead of reading it first, so
                             // the page need not know whether the window is maximised.
                             if (auto ok = ctx.app.shell().toggle_maximize(label_of(ctx, a)); !ok)
                                 return std::unexpected(service_error(ok.error()));
                             return Json(nullptr);
                         });

    registry.add_command("webview", "get_all_webviews", [](ServiceCallContext& ctx, const Json&) -> ServiceResult {
        Json out = Json::array();
        for (const auto& label : ctx.app.shell().window_labels()) {
            // A web view goes by its window's label, so the window "main" gives {"label": "main",
            // "windowLabel": "main"}. A second web view in a window would need labels of its own
            // here.
            out.push_back({{"label", label}, {"windowLabel", label}});
        }
        return out;
    });
    registry.add_command("webview", "webview_position", [](ServiceCallContext& ctx, const Json& args) {
        // Reads the web view's own rectangle, which WindowInfo keeps apart from the inner and
        // outer ones. The label names a window, as in the window queries.
        return with_window(ctx, args, "plugin:webview|webview_position",
                           [](const WindowInfo& w) -> ServiceResult { return position(w.webview); });
    });
    registry.add_command("webview", "webview_size", [](ServiceCallContext& ctx, const Json& args) {
        return with_window(ctx, args, "plugin:webview|webview_size",
                           [](const WindowInfo& w) -> ServiceResult { return size(w.webview); });
    });
    registry.add_command("webview", "internal_toggle_devtools",
                         [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
                             const ServiceArgs a(args, "plugin:webview|internal_toggle_devtools");
                             // Success answers null, so the page is not told whether the tools are
                             // now open or closed.
                             if (auto ok = ctx.app.shell().toggle_devtools(label_of(ctx, a)); !ok)
                                 return std::unexpected(service_error(ok.error()));
                             return Json(nullptr);
                         });
}

}  // namespace ondrel
