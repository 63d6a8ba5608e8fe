// Lets a WebDriver session (WebKitWebDriver) drive the main window. Only with the --automation flag.

#include <spdlog/spdlog.h>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

// Hands the session the main window's existing view instead of creating one, so the driver works
// on the page the user would see. Null when there is no main window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    ShellWindow* main = static_cast<GtkShell*>(data)->find_window("main");
    return main != nullptr ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "ondrel");
    webkit_application_info_set_version(info, 1, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session object first becomes available in this signal, so its view handler is connected
    // here.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &shell);
    spdlog::info("automation session started");
}

}  // namespace

// Automation is allowed on the context first; the session's own setup waits for
// "automation-started".
void enable_automation(GtkShell& shell) {
    webkit_web_context_set_automation_allowed(shell.web_context(), TRUE);
    g_signal_connect(shell.web_context(), "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace ondrel::gtk
