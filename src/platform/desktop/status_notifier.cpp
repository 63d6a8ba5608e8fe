/*
 * Asks the watcher on the session bus for one boolean property and reports it. The question goes
 * out only when a bus already seems to exist, and a failed connection, a failed call or a reply of
 * another type all end as false.
 */
#include "platform/desktop/status_notifier.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ondrel {

namespace {

// A bus to ask without launching one: GLib would otherwise start a bus for the X display.
bool session_bus_known() {
    // An empty variable counts as unset. The socket then decides: with
    // XDG_RUNTIME_DIR=/run/user/1000 the path tested is /run/user/1000/bus.
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a != nullptr && a[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime != nullptr && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

bool status_notifier_host_running() {
    if (!session_bus_known()) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    // The flag keeps the bus from starting a watcher just to answer, and 1000 ms bounds how long
    // the caller can block.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
    bool running = false;
    if (reply != nullptr) {
        GVariant* value = nullptr;
        // Get wraps the property in a variant, so the type is checked inside it before it is read
        // as a boolean.
        g_variant_get(reply, "(v)", &value);
        running =
            value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        if (value != nullptr) g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return running;
}

}  // namespace ondrel
