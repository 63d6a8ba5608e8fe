/*
 * Shows a modal message box and reports whether the user chose OK. The shell's method finds the
 * parent window, then hands it to the function that builds and runs the dialog. Both do their work
 * on the main thread and bring the answer back in a local captured by reference.
 */
#include "platform/glib/main_context.hpp"
#include "platform/shell/gtk/desktop_services.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

bool run_message_dialog(GtkWindow* parent, const MessageDialogOptions& options) {
    bool confirmed = false;
    run_on_main_context([&] {
        // The named kind wins over the buttons: "warning" with a cancel label stays a warning.
        // Only a kind that is neither "error" nor "warning" becomes a question when it can be
        // cancelled.
        const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                                    : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                    : options.cancel_label      ? GTK_MESSAGE_QUESTION
                                                                : GTK_MESSAGE_INFO;
        // The message goes in as an argument to "%s", so a percent sign in it is shown as text.
        GtkWidget* dialog = gtk_message_dialog_new(
            parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
            GTK_BUTTONS_NONE, "%s", options.message.c_str());
        if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        if (options.cancel_label) {
            // A cancel label that is present but empty still gives a button, with the default
            // text.
            gtk_dialog_add_button(GTK_DIALOG(dialog),
                                  options.cancel_label->empty() ? "_Cancel" : options.cancel_label->c_str(),
                                  GTK_RESPONSE_CANCEL);
        }
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.empty() ? "_OK" : options.ok_label.c_str(),
                              GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        // Escape or the title bar's close button gives another response, so it counts as not
        // confirmed.
        confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
        gtk_widget_destroy(dialog);
    });
    return confirmed;
}

bool GtkShell::show_message_impl(const MessageDialogOptions& options) {
    bool confirmed = false;
    run_on_main([&] {
        ShellWindow* parent = find_window(options.parent_window);
        // A hidden or unknown window gives no parent; the dialog then stands alone.
        confirmed =
            run_message_dialog(parent != nullptr && parent->visible ? GTK_WINDOW(parent->window) : nullptr, options);
    });
    return confirmed;
}

}  // namespace ondrel::gtk
