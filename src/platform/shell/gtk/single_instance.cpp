#include "platform/shell/gtk/single_instance.hpp"

#include <gio/gio.h>

#include <spdlog/spdlog.h>

namespace ondrel::gtk {

struct SingleInstance::Handle {
    GApplication* app = nullptr;
    gulong activate_handler = 0;
    std::function<void()> raise;
    ~Handle() {
        if (app != nullptr) g_object_unref(app);
    }
};

namespace {

void on_activate(GApplication*, gpointer data) {
    auto* handle = static_cast<SingleInstance::Handle*>(data);
    if (handle->raise) handle->raise();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& app_id) : handle_(std::make_unique<Handle>()) {
    if (!g_application_id_is_valid(app_id.c_str())) return;
    handle_->app = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // Connected before registering: the first activation can arrive as soon as the name is owned.
    handle_->activate_handler = g_signal_connect(handle_->app, "activate", G_CALLBACK(on_activate), handle_.get());
    GError* error = nullptr;
    if (!g_application_register(handle_->app, nullptr, &error)) {
        // Another process holds the name but the bus would not let us register: run as the first.
        spdlog::warn("the session bus refused the application's name: {}", error != nullptr ? error->message : "");
        g_clear_error(&error);
        return;
    }
    GDBusConnection* bus = g_application_get_dbus_connection(handle_->app);
    on_bus_ = bus != nullptr;
    if (!g_application_get_is_remote(handle_->app)) return;
    role_ = Role::handed_on;
    g_application_activate(handle_->app);
    // The call above only queues the message; it must leave before this process ends.
    if (bus != nullptr) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::on_raise(std::function<void()> raise) { handle_->raise = std::move(raise); }

void SingleInstance::release() {
    if (handle_->app == nullptr) return;
    if (GDBusConnection* bus = g_application_get_dbus_connection(handle_->app)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
    }
}

}  // namespace ondrel::gtk
