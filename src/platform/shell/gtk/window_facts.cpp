// What the windows and screens are, read on the toolkit's thread for the page's window queries.

#include <algorithm>
#include <cstring>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

namespace {

AppError no_window(std::string_view label) { return AppError::io("No window labelled " + std::string(label)); }

// GDK measures in application pixels and the callers report device pixels, so position and size
// are both multiplied: at scale 2, a 1920 by 1080 area at x 1920 becomes 3840 by 2160 at x 3840.
ScreenRect scaled(const GdkRectangle& r, int scale) {
    return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

MonitorInfo monitor_info(GdkMonitor* monitor) {
    MonitorInfo m;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    m.area = scaled(r, scale);
    // Reuses the same rectangle, so the full area has to be stored before this call overwrites it.
    gdk_monitor_get_workarea(monitor, &r);
    m.work_area = scaled(r, scale);
    m.scale_factor = scale;
    m.primary = gdk_monitor_is_primary(monitor) != FALSE;
    if (const char* model = gdk_monitor_get_model(monitor); model != nullptr) m.name = model;
    return m;
}

// Dark when either the setting asks for it or the theme's name contains "-dark" anywhere, so
// "Adwaita-dark" counts even with the setting off. The match is case-sensitive.
bool prefers_dark(GtkWidget* widget) {
    GtkSettings* settings = gtk_widget_get_settings(widget);
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    const bool dark_name = theme != nullptr && std::strstr(theme, "-dark") != nullptr;
    // g_object_get hands out a copy of the name, freed only after the test above has read it.
    g_free(theme);
    return dark != FALSE || dark_name;
}

// Reads GTK state directly, so it must run on the main thread, and the record's window must not be
// null; window_info_impl sees to both.
WindowInfo info_of(const ShellWindow& record) {
    WindowInfo info;
    info.label = record.label;
    GtkWindow* window = GTK_WINDOW(record.window);
    const int scale = gtk_widget_get_scale_factor(record.window);
    info.scale_factor = scale;
    if (const char* title = gtk_window_get_title(window); title != nullptr) info.title = title;
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // Stands in until the window has a GDK window: the position is 0, 0 and the outer frame equals
    // the inner one. The block below replaces both once there is a real place on the screen.
    info.inner = {0, 0, width * scale, height * scale};
    info.outer = info.inner;
    // A GTK window has no GDK window before it is realized, so position, frame and state flags can
    // be read only here; otherwise the flags keep their defaults.
    if (GdkWindow* gdk = gtk_widget_get_window(record.window); gdk != nullptr) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        info.inner.x = x * scale;
        info.inner.y = y * scale;
        // The frame extents include the window manager's title bar and borders, while the origin
        // above is that of the content, so outer can start higher and further left than inner.
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        info.outer = scaled(frame, scale);
        const GdkWindowState state = gdk_window_get_state(gdk);
        info.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        info.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        info.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
        // Both must agree: the GDK window is mapped and the shell's own record counts the window
        // as shown.
        info.visible = gdk_window_is_visible(gdk) != FALSE && record.visible;
    } else {
        info.visible = false;
    }
    info.focused = gtk_window_is_active(window) != FALSE;
    info.decorated = gtk_window_get_decorated(window) != FALSE;
    info.closable = gtk_window_get_deletable(window) != FALSE;
    info.enabled = gtk_widget_get_sensitive(record.window) != FALSE;
    info.resizable = gtk_window_get_resizable(window) != FALSE;
    info.dark_theme = prefers_dark(record.window);
    GtkAllocation view{};
    gtk_widget_get_allocation(GTK_WIDGET(record.view), &view);
    // Unlike inner and outer, this is not a screen position: it is the view's place inside the
    // window. A view 30 units below the top gives y 60 at scale 2.
    info.webview = {view.x * scale, view.y * scale, view.width * scale, view.height * scale};
    return info;
}

}  // namespace

// The block fills a local by reference, so this relies on run_on_main returning only after the
// block has run; the other queries below do the same.
std::vector<std::string> GtkShell::window_labels_impl() {
    std::vector<std::string> labels;
    run_on_main([&] {
        for (const auto& [label, record] : windows_) labels.push_back(label);
    });
    return labels;
}

Result<WindowInfo> GtkShell::window_info_impl(std::string_view label) {
    // Starts as the failure and is replaced only when the window is found, so an unknown label, or
    // a record whose window is gone, needs no branch of its own.
    Result<WindowInfo> out = fail(no_window(label));
    run_on_main([&] {
        if (const ShellWindow* record = find_window(label); record != nullptr && record->window != nullptr) {
            out = info_of(*record);
        }
    });
    return out;
}

Result<std::vector<MonitorInfo>> GtkShell::monitors_impl() {
    std::vector<MonitorInfo> out;
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
        }
    });
    return out;
}

Result<std::optional<MonitorInfo>> GtkShell::monitor_of_window_impl(std::string_view label) {
    // Three outcomes: an error when there is no such window, an empty value when the window exists
    // but has no monitor yet, and otherwise the monitor's facts.
    Result<std::optional<MonitorInfo>> out = fail(no_window(label));
    run_on_main([&] {
        const ShellWindow* record = find_window(label);
        if (record == nullptr || record->window == nullptr) return;
        GdkWindow* gdk = gtk_widget_get_window(record->window);
        // A window not yet realized has no GDK window to look up, which counts as no monitor, not
        // as an error.
        GdkMonitor* monitor =
            gdk != nullptr ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
        out = monitor != nullptr ? std::optional<MonitorInfo>(monitor_info(monitor)) : std::nullopt;
    });
    return out;
}

Result<std::pair<int, int>> GtkShell::cursor_position_impl() {
    // Kept when the display, its seat or the seat's pointer is missing; each lookup below runs
    // only if the one before it gave something.
    Result<std::pair<int, int>> out = fail(AppError::io("No pointer on this display"));
    run_on_main([&] {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        out = std::pair{x, y};
    });
    return out;
}

Status GtkShell::toggle_maximize_impl(std::string_view label) {
    Status out = fail(no_window(label));
    run_on_main([&] {
        const ShellWindow* record = find_window(label);
        // A window that exists but is not shown is refused with the same error as an unknown
        // label, and its state stays untouched.
        if (record == nullptr || record->window == nullptr || !record->visible) return;
        GtkWindow* window = GTK_WINDOW(record->window);
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        // Success means the request was made: the window manager carries it out later and may
        // decline, so the state read straight afterwards can still be the old one.
        out = {};
    });
    return out;
}

Status GtkShell::toggle_devtools_impl(std::string_view label) {
    Status out = fail(no_window(label));
    run_on_main([&] {
        const ShellWindow* record = find_window(label);
        // The inspector belongs to the web view, so here the view is checked and not the window.
        if (record == nullptr || record->view == nullptr) return;
        WebKitSettings* settings = webkit_web_view_get_settings(record->view);
        // Only a build for automation offers the inspector; a user's program keeps it shut.
        if (!webkit_settings_get_enable_developer_extras(settings)) {
            // Takes the place of the missing-window error, so the caller can tell a shut inspector
            // from a wrong label.
            out = fail(AppError::io("The developer tools are not enabled in this build"));
            return;
        }
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(record->view);
        // The inspector has a web view of its own only while it is open, which makes this the test
        // for which way to toggle.
        if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
            webkit_web_inspector_close(inspector);
        } else {
            webkit_web_inspector_show(inspector);
        }
        out = {};
    });
    return out;
}

}  // namespace ondrel::gtk
