/*
 * Decides whether a page may call a key: denied keys go first, then one allow entry has to fit
 * both the page and its webview or window. A page address that does not parse fits no entry.
 */
#include "app/command_authority.hpp"

#include <algorithm>

namespace ondrel {

bool AccessContext::matches(const std::optional<PageUrl>& page) const {
    if (!page) return false;
    if (is_local()) return page->is_app_page();
    return remote->matches(*page);
}

namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    // An empty label matches nothing, even where a pattern would accept empty text.
    return !label.empty() &&
           std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

bool CommandAuthority::allows(const CallSite& site, std::string_view key) const {
    // A denied key is refused whoever calls it: the deny entries' windows play no part.
    if (denied_.contains(key)) return false;
    // Without an app manifest, a key outside "plugin:" passes here with no look at page or window,
    // while a "plugin:" key still needs an entry.
    if (!has_app_manifest_ && !key.starts_with("plugin:")) return true;
    const auto it = allowed_.find(key);
    if (it == allowed_.end()) return false;
    const auto page = PageUrl::parse(site.page_url);
    return std::any_of(it->second.begin(), it->second.end(), [&](const AccessEntry& e) {
        return e.context.matches(page) &&
               (any_matches(e.webviews, site.webview) || any_matches(e.windows, site.window));
    });
}

const ScopeValues* CommandAuthority::global_scope(std::string_view service) const {
    const auto it = global_scopes_.find(service);
    return it == global_scopes_.end() ? nullptr : &it->second;
}

}  // namespace ondrel
