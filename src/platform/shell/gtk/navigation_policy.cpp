// Pages stay on the app's own origins. Links the user opens outside (a new-window link, or one clicked
// with Ctrl or Shift) to http, https, mailto or tel go to the desktop's default handler instead.

#include <spdlog/spdlog.h>

#include "platform/desktop/launch_context.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"

namespace ondrel::gtk {

namespace {

struct NavigationBinding {
    GtkShell* shell;
    std::string label;
};

bool within(std::string_view uri, std::string_view origin) {
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

bool is_app_address(std::string_view uri, bool asset_allowed) {
    return within(uri, kAppOrigin) || (asset_allowed && within(uri, kAssetOrigin));
}

std::string scheme_of(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(uri.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    return scheme;
}

bool is_external_scheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// A link click the user means to open outside: primary button, no Alt or Meta, and a new window asked
// for (target "_blank") or Ctrl or Shift held.
bool opens_outside(WebKitNavigationAction* action, bool new_window) {
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
    if (webkit_navigation_action_get_mouse_button(action) != 1) return false;
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    if ((modifiers & (GDK_MOD1_MASK | GDK_META_MASK)) != 0) return false;
    return new_window || (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& binding = *static_cast<NavigationBinding*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is downloaded into or out of a page.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* raw_uri = webkit_uri_request_get_uri(request);
    const std::string uri = raw_uri == nullptr ? "" : raw_uri;
    const bool asset_allowed = binding.label != "main";
    if (!new_window && is_app_address(uri, asset_allowed)) return FALSE;  // the app's own pages

    webkit_policy_decision_ignore(decision);
    const std::string scheme = scheme_of(uri);
    if (is_external_scheme(scheme) && opens_outside(action, new_window)) {
        open_external_url(uri);
    } else {
        spdlog::info("window {}: navigation to a {} address blocked", binding.label,
                     scheme.empty() ? "relative" : scheme);
    }
    return TRUE;
}

}  // namespace

void open_external_url(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), user_launch_context().get(), &error)) {
        spdlog::warn("could not open a link: {}", error != nullptr ? error->message : "no handler");
        if (error != nullptr) g_error_free(error);
    }
}

void connect_navigation_policy(GtkShell& shell, ShellWindow& record) {
    auto* binding = new NavigationBinding{&shell, record.label};
    g_signal_connect_data(
        record.view, "decide-policy", G_CALLBACK(on_decide_policy), binding,
        [](gpointer p, GClosure*) { delete static_cast<NavigationBinding*>(p); }, GConnectFlags{});
}

}  // namespace ondrel::gtk
