// Closing the main window asks the page first, so it can keep work the user has not saved: the page
// answers "asking" when it puts the question to the user (and ends the program itself on Discard), or
// anything else to let the window close. A page that does not answer in time never holds the window.

#include <memory>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

constexpr guint kPageAnswerMs = 1500;

constexpr const char* kAsk =
    "(() => { const ask = window.__ONDREL_CLOSE_REQUESTED__;"
    " try { return typeof ask === 'function' ? String(ask()) : 'close'; } catch (e) { return 'close'; } })()";

// One close request: the page's answer and the time limit race; the first decides, the other does nothing.
struct CloseAsk {
    GtkWidget* window = nullptr;  // weak: cleared if the window goes first
    guint timer = 0;
    bool decided = false;

    explicit CloseAsk(GtkWidget* w) : window(w) {
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
    ~CloseAsk() {
        if (window != nullptr) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    }
    CloseAsk(const CloseAsk&) = delete;
    CloseAsk& operator=(const CloseAsk&) = delete;

    void close_window() {
        if (window == nullptr) return;
        GtkWidget* w = window;
        g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        window = nullptr;
        gtk_widget_destroy(w);
    }
};

using AskRef = std::shared_ptr<CloseAsk>;

gboolean on_page_silent(gpointer data) {
    auto& ask = *static_cast<AskRef*>(data);
    ask->timer = 0;
    if (!ask->decided) {
        ask->decided = true;
        ask->close_window();
    }
    return G_SOURCE_REMOVE;
}

void forget_ref(gpointer data) { delete static_cast<AskRef*>(data); }

void on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<AskRef> ref(static_cast<AskRef*>(data));
    CloseAsk& ask = **ref;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    bool asking = false;
    if (value != nullptr) {
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            asking = text != nullptr && std::string_view(text) == "asking";
            g_free(text);
        }
        g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    if (ask.decided) return;
    ask.decided = true;
    if (ask.timer != 0) {
        g_source_remove(ask.timer);
        ask.timer = 0;
    }
    if (!asking) ask.close_window();
}

gboolean on_delete_event(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* record = static_cast<ShellWindow*>(data);
    auto* shell = static_cast<GtkShell*>(g_object_get_data(G_OBJECT(window), "ondrel-shell"));
    // Quitting from the menu or a signal closes without a question, as does a window without its page.
    if (shell == nullptr || shell->quitting() || record->view == nullptr) return FALSE;
    auto ask = std::make_shared<CloseAsk>(window);
    ask->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kPageAnswerMs, on_page_silent, new AskRef(ask), forget_ref);
    webkit_web_view_evaluate_javascript(record->view, kAsk, -1, nullptr, nullptr, nullptr, on_page_answer,
                                        new AskRef(ask));
    return TRUE;
}

}  // namespace

void connect_close_request(ShellWindow& record) {
    g_signal_connect(record.window, "delete-event", G_CALLBACK(on_delete_event), &record);
}

}  // namespace ondrel::gtk
