/*
 * Decodes the embedded PNG images into pixbufs on first use and keeps them in one list for the
 * life of the program. The size lookup walks that same list and hands out borrowed pointers, so
 * callers must not unref what they get.
 */
#include "platform/shell/gtk/app_icon.hpp"

#include <spdlog/spdlog.h>

namespace ondrel::gtk {

namespace {

GdkPixbuf* decode(const EmbeddedIcon& icon) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (loader != nullptr && gdk_pixbuf_loader_write(loader, icon.png, icon.length, &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf; this reference keeps it alive once the loader is released
        // below.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    if (error != nullptr) {
        spdlog::warn("the {0}x{0} application icon does not decode: {1}", icon.size, error->message);
        g_error_free(error);
    }
    if (loader != nullptr) g_object_unref(loader);
    return pixbuf;
}

}  // namespace

GList* app_icon_list() {
    static GList* const list = [] {
        GList* out = nullptr;
        for (const EmbeddedIcon& icon : embedded_icons()) {
            // An icon that fails to decode is left out, so the list can be shorter than the
            // embedded set, or null.
            if (GdkPixbuf* pixbuf = decode(icon); pixbuf != nullptr) out = g_list_append(out, pixbuf);
        }
        return out;
    }();
    return list;
}

GdkPixbuf* app_icon(int size) {
    GdkPixbuf* chosen = nullptr;
    for (GList* it = app_icon_list(); it != nullptr; it = it->next) {
        chosen = GDK_PIXBUF(it->data);
        // Relies on ascending order: with sizes 16, 32 and 128, a request for 48 stops at 128, and
        // one for 256 runs off the end and keeps 128.
        if (gdk_pixbuf_get_width(chosen) >= size) break;
    }
    return chosen;
}

}  // namespace ondrel::gtk
