/*
 * Registers the page's command for opening a URL in the desktop's default handler, behind a scope
 * check. The command takes the URL, fetches the opener scope from the caller's authority, and
 * calls the opener only once url_in_scope agrees.
 */
#include <algorithm>
#include <cctype>

#include "app/shell_services/page_services.hpp"
#include "app/shell_services/service_args.hpp"
#include "base/permissions/glob_pattern.hpp"
#include "platform/desktop/open_uri.hpp"

namespace ondrel {

using json::Json;

namespace {

// An entry that is no object, has no string "url", or holds a pattern that does not compile counts
// as no match. An empty allow list therefore permits nothing.
bool matches_any(const std::vector<nlohmann::ordered_json>& values, const std::string& url) {
    return std::any_of(values.begin(), values.end(), [&](const nlohmann::ordered_json& v) {
        if (!v.is_object() || !v.contains("url") || !v["url"].is_string()) return false;
        const auto pattern = GlobPattern::compile(v["url"].get<std::string>());
        return pattern && pattern->matches(url);
    });
}

}  // namespace

bool url_in_scope(const ScopeValues& scope, std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative
        // and be refused as control characters.
        if (u <= 0x20 || u == 0x7f) return false;
    }
    std::string normalized(url);
    std::transform(normalized.begin(), normalized.begin() + static_cast<std::ptrdiff_t>(colon), normalized.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return !matches_any(scope.deny, normalized) && matches_any(scope.allow, normalized);
}

void register_opener_service(ServiceRegistry& registry) {
    registry.add_command("opener", "open_url", [](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:opener|open_url");
        const auto url = a.get<std::string>("url");
        const ScopeValues* scope = ctx.authority != nullptr ? ctx.authority->global_scope("opener") : nullptr;
        if (scope == nullptr || !url_in_scope(*scope, url))
            return std::unexpected(Json("Not allowed to open url " + url));
        if (auto r = open_uri_with_default_handler(url); !r) return std::unexpected(service_error(r.error()));
        return Json(nullptr);
    });
}

}  // namespace ondrel
