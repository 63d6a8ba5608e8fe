// Menus the page builds from its own items: a window's bar, or a pop-up at the pointer. An activated item
// sends its id to the page of the window it belongs to.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/shell/gtk/app_icon.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

namespace {

// Turns item lists into GTK menu widgets, shows one as a pop-up, and decodes picture bytes into
// packed RGBA pixels. build_page_menu and entry_for call each other to nest submenus. An ordinary
// entry owns a small action, freed with its signal connection, and activation sends the id through
// the shell to the window label copied at build time. The shell is held by plain pointer, so it
// must outlive the menus. The pop-up moves itself to the main thread; other callers of
// build_page_menu must already be there.
struct ItemAction {
    GtkShell* shell;
    std::string label;
    std::string id;
};

// GTK's own activate handler runs first, so a check item has already toggled and `checked` is the
// new state: clicking an unticked item with id "wrap" sends "wrap" with true.
void on_item_activate(GtkMenuItem* item, gpointer data) {
    const auto& action = *static_cast<ItemAction*>(data);
    nlohmann::ordered_json payload{{"id", action.id}};
    if (GTK_IS_CHECK_MENU_ITEM(item)) payload["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    action.shell->emit_to(action.label, kMenuEvent, payload);
}

// `icon.rgba` must hold width * 4 * height bytes without row padding: a 32 by 32 icon has a stride
// of 128 and needs 4096 bytes.
GtkWidget* icon_widget(const RgbaImage& icon) {
    // The bytes stay with the image the item holds; the pixbuf copies them so it may outlive it.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                 static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);
    g_object_unref(pixbuf);
    GdkPixbuf* sized = gdk_pixbuf_scale_simple(copy, 16, 16, GDK_INTERP_BILINEAR);
    g_object_unref(copy);
    GtkWidget* image = gtk_image_new_from_pixbuf(sized);
    g_object_unref(sized);
    return image;
}

GtkWidget* entry_for(GtkShell& shell, ShellWindow& record, const PageMenuItem& item, GtkAccelGroup* accels) {
    using Kind = PageMenuItem::Kind;
    if (item.kind == Kind::Separator) return gtk_separator_menu_item_new();
    // A Predefined item with no predefined value, like an Icon item with no icon, falls through to
    // a plain labelled entry that reports its id.
    if (item.kind == Kind::Predefined && item.predefined) {
        return predefined_menu_entry(shell, record, *item.predefined, AboutMetadata{}, accels);
    }
    GtkWidget* entry = nullptr;
    if (item.kind == Kind::Check) {
        entry = gtk_check_menu_item_new_with_label(item.text.c_str());
        // Set before the handler below is connected: a change of state emits activate, so building
        // a ticked item would otherwise report a click.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    } else if (item.kind == Kind::Icon && item.icon) {
        entry = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_container_add(GTK_CONTAINER(box), icon_widget(*item.icon));
        gtk_container_add(GTK_CONTAINER(box), gtk_accel_label_new(item.text.c_str()));
        gtk_container_add(GTK_CONTAINER(entry), box);
    } else {
        // The page's text is shown as written: no underscore becomes a mnemonic.
        entry = gtk_menu_item_new_with_label(item.text.c_str());
    }
    gtk_widget_set_sensitive(entry, item.enabled);
    if (!item.accelerator.empty() && accels != nullptr) {
        // The key stays 0 when the text cannot be parsed, and the entry then has no shortcut.
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(item.accelerator.c_str(), &key, &mods);
        if (key != 0) gtk_widget_add_accelerator(entry, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
    }
    if (item.kind == Kind::Submenu) {
        // A submenu is a GtkMenu even under a bar, hence false. Returning here leaves the parent
        // entry without an action, so opening it sends nothing.
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), build_page_menu(shell, record, item.items, false, accels));
        return entry;
    }
    auto* action = new ItemAction{&shell, record.label, item.id};
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(on_item_activate), action,
        [](gpointer p, GClosure*) { delete static_cast<ItemAction*>(p); }, GConnectFlags{});
    return entry;
}

}  // namespace

// Returns a floating widget that the caller must attach or put in a container. The menu owns its
// entries once they are appended.
GtkWidget* build_page_menu(GtkShell& shell, ShellWindow& record, const std::vector<PageMenuItem>& items, bool bar,
                           GtkAccelGroup* accels) {
    GtkWidget* menu = bar ? gtk_menu_bar_new() : gtk_menu_new();
    if (!bar && accels != nullptr) gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    for (const auto& item : items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry_for(shell, record, item, accels));
    return menu;
}

// `out` starts as a failure and becomes a success only once the menu is shown, so an early return
// leaves an error; a hidden window gets the same one as an unknown label. Capturing locals by
// reference works because run_on_main waits. The call returns while the menu is still open.
Status GtkShell::popup_page_menu_impl(std::string_view window, const std::vector<PageMenuItem>& items,
                                      std::optional<std::pair<int, int>> at) {
    Status out = fail(AppError::io("No window labelled " + std::string(window)));
    run_on_main([&] {
        ShellWindow* record = find_window(window);
        if (record == nullptr || !record->visible || record->view == nullptr) return;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(record->view));
        if (gdk == nullptr) {
            out = fail(AppError::io("The window is not on screen"));
            return;
        }
        // Coordinates are relative to the view's GdkWindow. An `at` of (120, 80) anchors the
        // menu's top left corner there; with neither `at` nor a pointer device, the window's
        // origin is used.
        GdkRectangle rect{0, 0, 1, 1};
        if (at) {
            rect.x = at->first;
            rect.y = at->second;
        } else if (GdkDevice* pointer =
                       gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)))) {
            gdk_window_get_device_position(gdk, pointer, &rect.x, &rect.y, nullptr);
        }
        GtkWidget* menu = build_page_menu(*this, *record, items, false, nullptr);
        gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(record->view), nullptr);
        // Taken down once closed; an item's activation comes before that.
        g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                             g_idle_add(
                                 +[](gpointer m) -> gboolean {
                                     gtk_widget_destroy(GTK_WIDGET(m));
                                     return G_SOURCE_REMOVE;
                                 },
                                 shell);
                         }),
                         nullptr);
        gtk_widget_show_all(menu);
        gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
        out = {};
    });
    return out;
}

Result<RgbaImage> GtkShell::decode_image_impl(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // Refuses a picture above the bound before its pixels are made.
    struct Bound {
        std::uint64_t max_pixels;
        bool exceeded = false;
    } bound{max_pixels};
    g_signal_connect(
        loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
            auto* b = static_cast<Bound*>(data);
            // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits. A picture of
            // exactly max_pixels passes.
            if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > b->max_pixels) {
                b->exceeded = true;
                gdk_pixbuf_loader_set_size(l, 1, 1);
            }
        }),
        &bound);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != FALSE;
    // The loader must be closed even after a failed write. Null is passed then, because GLib
    // forbids storing a second error over the first.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE;
    Result<RgbaImage> out = fail(AppError::io("The bytes are no image the toolkit reads"));
    if (error != nullptr) {
        out = fail(AppError::io(std::string("The image could not be read: ") + error->message));
        g_error_free(error);
    }
    // Truncated data can leave a partly filled pixbuf, so one is taken only when both calls
    // succeeded. It belongs to the loader.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (bound.exceeded) {
        out = fail(AppError::io("The image is larger than " + std::to_string(max_pixels) + " pixels"));
    } else if (pixbuf != nullptr) {
        // Both branches yield a reference of our own, so the single unref below fits either.
        GdkPixbuf* rgba =
            gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        RgbaImage image;
        image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
        image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
        image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            // Rows may be padded, so each is found by stride and only its pixels are copied: at
            // width 3 and stride 16, row 1 starts at byte 16 and gives 12 bytes.
            const guint8* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
            image.rgba.insert(image.rgba.end(), row, row + static_cast<std::size_t>(image.width) * 4);
        }
        g_object_unref(rgba);
        out = std::move(image);
    }
    g_object_unref(loader);
    return out;
}

}  // namespace ondrel::gtk
