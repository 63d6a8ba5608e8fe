#include <optional>

#include "platform/glib/main_context.hpp"
#include "platform/shell/gtk/desktop_services.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

Result<std::string> read_clipboard_text() {
    std::optional<std::string> text;
    run_on_main_context([&] {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (t != nullptr) {
            text = t;
            g_free(t);
        }
    });
    if (!text) return fail(AppError::io("The clipboard holds no text"));
    return *text;
}

Status write_clipboard_text(std::string_view text) {
    const std::string copy(text);
    run_on_main_context([&] {
        GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(cb, copy.data(), static_cast<gint>(copy.size()));
        // Hands the text to the clipboard manager so it outlives the program.
        gtk_clipboard_store(cb);
    });
    return {};
}

// Qualified: inside the class the unqualified names are the shell's own members, which call back here.
Result<std::string> GtkShell::read_clipboard_text_impl() { return gtk::read_clipboard_text(); }

Status GtkShell::write_clipboard_text_impl(std::string_view text) { return gtk::write_clipboard_text(text); }

}  // namespace ondrel::gtk
