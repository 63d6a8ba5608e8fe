// asset://localhost: files of the PDF export folder, and nothing else.

#include <fstream>
#include <sstream>

#include <spdlog/spdlog.h>

#include "base/assets/mime_types.hpp"
#include "platform/shell/asset_scope.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/scheme_response.hpp"

namespace ondrel::gtk {

namespace {

// 67,108,864 bytes. The whole file is held in memory while it is answered, so this also bounds the
// memory one request takes for its content.
constexpr std::uintmax_t kMaxServedBytes = 64ull * 1024 * 1024;

// Serves one exported file. A path the scope check refuses gets 403, and that includes a file that
// does not exist, since it cannot be resolved; a wrong host, an unreadable file or one over the
// limit gets 404.
void answer_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& shell = *static_cast<GtkShell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (scheme_request_host(request) != "localhost" || path == nullptr) {
        finish_scheme_request(request, 404, "text/plain", "not found");
        return;
    }
    const auto file = resolve_in_asset_scope(shell.paths().cache_dir / "pdf-exports", path);
    if (!file) {
        spdlog::warn("asset request refused: {}", file.error().message());
        finish_scheme_request(request, 403, "text/plain", "forbidden");
        return;
    }
    std::error_code ec;
    // The error_code overload reports failure through `ec` instead of throwing out of a C
    // callback.
    const auto size = std::filesystem::file_size(*file, ec);
    std::ifstream in(*file, std::ios::binary);
    if (ec || size > kMaxServedBytes || !in) {
        finish_scheme_request(request, 404, "text/plain", "not found");
        return;
    }
    std::ostringstream content;
    // An empty file inserts no characters and leaves `content` empty, so it is answered with 200
    // and no bytes.
    content << in.rdbuf();
    std::string bytes = content.str();
    // Has to come before the next statement, which moves `bytes` away.
    const std::string mime(mime_type_for(file->string(), bytes));
    finish_scheme_request(request, 200, mime, std::move(bytes));
}

}  // namespace

void register_asset_scheme(GtkShell& shell) {
    WebKitWebContext* context = shell.web_context();
    webkit_web_context_register_uri_scheme(context, "asset", answer_asset_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
}

}  // namespace ondrel::gtk
