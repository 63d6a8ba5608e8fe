// The menu bar of the app's windows: only predefined items, with the toolkit's texts and shortcuts.

#include "platform/shell/gtk/app_icon.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

// What one menu item needs when it is activated. It keeps the window's label instead of a pointer
// to its record, so the window is looked up afresh at each activation and a missing one shows up
// as null. The connected signal handler owns the object.
struct MenuAction {
    GtkShell* shell;
    std::string label;  // the window the item belongs to
    MenuItem item;
    AboutMetadata about;
};

// Shows the About dialog and returns once it is dismissed. Without a record or a window the dialog
// still opens, just without a parent.
void show_about(GtkShell& shell, ShellWindow* record, const AboutMetadata& about) {
    GtkWidget* dialog = gtk_about_dialog_new();
    auto* about_dialog = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about_dialog, shell.config().product_name.c_str());
    gtk_about_dialog_set_version(about_dialog, about.version.c_str());
    gtk_about_dialog_set_copyright(about_dialog, about.copyright.c_str());
    std::vector<const char*> authors;
    for (const auto& a : about.authors) authors.push_back(a.c_str());
    // GTK expects a null-terminated array. The pointers borrow from `about.authors`, which is
    // enough because GTK copies the strings during the call.
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(about_dialog, authors.data());
    gtk_about_dialog_set_logo(about_dialog, app_icon(128));
    if (record != nullptr && record->window != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(record->window));
    }
    // Runs a nested main loop, so other events of the application are still handled while this
    // call waits.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// Carries out the item's action. Quit needs no window, and About accepts a missing one, but the
// editing commands act on the window's web view and do nothing when there is none.
void on_activate(GtkMenuItem*, gpointer data) {
    const auto& action = *static_cast<MenuAction*>(data);
    ShellWindow* record = action.shell->find_window(action.label);
    WebKitWebView* view = record != nullptr ? record->view : nullptr;
    switch (action.item) {
        case MenuItem::Quit: action.shell->quit(0); return;
        case MenuItem::Cut:
            if (view != nullptr) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
            return;
        case MenuItem::Copy:
            if (view != nullptr) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
            return;
        case MenuItem::Paste:
            if (view != nullptr) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
            return;
        case MenuItem::SelectAll:
            if (view != nullptr) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            return;
        case MenuItem::About: show_about(*action.shell, record, action.about); return;
    }
}

struct ItemLook {
    const char* text;
    guint key;  // 0: no shortcut
};

// An underscore marks the letter that follows as the mnemonic, so "Cu_t" is chosen with T. The key
// is combined with Control by the caller; a key of 0 skips the shortcut label.
ItemLook look_of(MenuItem item) {
    switch (item) {
        case MenuItem::Quit: return {"_Quit", GDK_KEY_q};
        case MenuItem::Cut: return {"Cu_t", GDK_KEY_x};
        case MenuItem::Copy: return {"_Copy", GDK_KEY_c};
        case MenuItem::Paste: return {"_Paste", GDK_KEY_v};
        case MenuItem::SelectAll: return {"Select _All", GDK_KEY_a};
        case MenuItem::About: return {"_About", 0};
    }
    // Reached just for a value outside the enumerators above; it gives an entry with no text or
    // shortcut.
    return {"", 0};
}

}  // namespace

// Builds one entry wired to on_activate. `accels` may be null: Quit then still displays its
// shortcut, but the key is not bound here.
GtkWidget* predefined_menu_entry(GtkShell& shell, ShellWindow& record, MenuItem item, const AboutMetadata& about,
                                 GtkAccelGroup* accels) {
    const ItemLook look = look_of(item);
    GtkWidget* entry = gtk_menu_item_new_with_mnemonic(look.text);
    if (look.key != 0) {
        // Shown only: the page keeps its own editing keys; Quit's shortcut is bound below.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(entry))), look.key, GDK_CONTROL_MASK);
    }
    if (item == MenuItem::Quit && accels != nullptr) {
        // The key emits the same "activate" signal as a click, so both ways to quit go through
        // on_activate.
        gtk_widget_add_accelerator(entry, "activate", accels, look.key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    }
    auto* action = new MenuAction{&shell, record.label, item, about};
    // The closure's destroy callback deletes `action` when the handler goes away, which happens at
    // the latest when the entry is destroyed. Nothing else may free it.
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(on_activate), action,
        [](gpointer p, GClosure*) { delete static_cast<MenuAction*>(p); }, GConnectFlags{});
    return entry;
}

GtkWidget* build_menu_bar(GtkShell& shell, ShellWindow& record, const AppMenu& menu) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkAccelGroup* accels = gtk_accel_group_new();
    // The window takes its own reference to the group, so the unref at the end gives up just the
    // one created here and the shortcuts live on with the window.
    gtk_window_add_accel_group(GTK_WINDOW(record.window), accels);
    for (const Submenu& submenu : menu.submenus) {
        // The leading underscore makes the first letter the mnemonic: a title "File" becomes
        // "_File" and opens with Alt+F.
        GtkWidget* top = gtk_menu_item_new_with_mnemonic(("_" + submenu.title).c_str());
        GtkWidget* items = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(items), accels);
        for (const MenuItem item : submenu.items) {
            gtk_menu_shell_append(GTK_MENU_SHELL(items),
                                  predefined_menu_entry(shell, record, item, menu.about, accels));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    g_object_unref(accels);
    return bar;
}

}  // namespace ondrel::gtk
