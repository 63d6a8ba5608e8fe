/*
 * Shows a path in the file manager by asking over the session bus, and falls back to opening the
 * containing folder with its default application. The bus attempt reports only whether a reply
 * came, so its errors are not passed to the caller; the result of the fallback is.
 */
#include "platform/fs/file_manager.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include <spdlog/spdlog.h>

#include "platform/fs/default_app.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};

// True when a file manager took the request.
bool show_items_over_dbus(const std::filesystem::path& p) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (bus == nullptr) {
        if (raw != nullptr) g_error_free(raw);
        return false;
    }
    // Holds the reference from g_bus_get_sync, so it is dropped on each return below.
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> owned(bus, &g_object_unref);
    // The conversion needs an absolute path and gives null for a relative one, which leads to the
    // fallback.
    std::unique_ptr<gchar, GFree> uri(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    if (!uri) return false;
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.get());
    // g_variant_new consumes the builder, and the call takes over the floating parameters, so
    // neither is freed here. The wait is limited to 5000 ms, and a timeout counts as a refusal.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    if (reply == nullptr) {
        if (raw != nullptr) {
            spdlog::debug("file manager did not take ShowItems: {}", raw->message);
            g_error_free(raw);
        }
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    // If no absolute form can be made, the path is used as given.
    const auto& target = ec ? path : absolute;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return fail(AppError::io("path doesn't exist"));
    if (show_items_over_dbus(target)) return {};
    const auto folder = pathc::parent(target);
    // For /home/u/a.txt the fallback opens /home/u. Without a usable parent, the target itself is
    // opened.
    return open_with_default_app(folder && !folder->empty() ? *folder : target);
}

}  // namespace ondrel
