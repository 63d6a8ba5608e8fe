// ondrel://localhost: the embedded page, with the security policy on every HTML answer.

#include <spdlog/spdlog.h>

#include "base/assets/asset_lookup.hpp"
#include "base/assets/mime_types.hpp"
#include "base/security_policy.hpp"
#include "base/start_up_timeline.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/scheme_response.hpp"

namespace ondrel::gtk {

namespace {

// Answers one request for an embedded asset: the path is resolved to a key, the key to bytes, and
// the bytes to a MIME type. A foreign host, an unresolved key and a failed read all end in the
// same 404.
void answer_app_request(WebKitURISchemeRequest* request, gpointer data) {
    note_start_up(StartUpMoment::first_page_answer);
    const auto& shell = *static_cast<GtkShell*>(data);
    if (scheme_request_host(request) != "localhost") {
        finish_scheme_request(request, 404, "text/plain", "not found");
        return;
    }
    const auto& assets = shell.assets();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const auto key = resolve_asset_key(assets, path == nullptr ? "" : path);
    const auto bytes = key ? read_asset(assets, *key) : std::nullopt;
    if (!bytes) {
        finish_scheme_request(request, 404, "text/plain", "not found");
        return;
    }
    const std::string_view mime = mime_type_for(*key, *bytes);
    std::vector<std::pair<std::string, std::string>> headers;
    // The policy is built per answer because it includes the script hashes of this very page. The
    // comparison is exact, so the header depends on mime_type_for returning the bare type without
    // a charset parameter.
    if (mime == "text/html") {
        headers.emplace_back("Content-Security-Policy",
                             content_security_policy(shell.config().csp, script_hashes_for(assets, *key)));
    }
    finish_scheme_request(request, 200, mime, *bytes, headers);
}

}  // namespace

void register_app_scheme(GtkShell& shell) {
    WebKitWebContext* context = shell.web_context();
    // The shell is passed as a plain pointer with no destroy callback, so it must outlive every
    // request this context can make.
    webkit_web_context_register_uri_scheme(context, "ondrel", answer_app_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marks the scheme as secure for WebKit, so its content does not count as mixed content in a
    // secure page.
    webkit_security_manager_register_uri_scheme_as_secure(security, "ondrel");
    // Module scripts load in CORS mode.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ondrel");
}

}  // namespace ondrel::gtk
