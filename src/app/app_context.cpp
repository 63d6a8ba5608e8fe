/*
 * Fills the configuration from literals and build-time macros, then joins it with the embedded
 * assets and the resolved command authority into one context. A macro the build leaves undefined
 * takes the default given here. The windows are checked last, and an exception there leaves the
 * caller with no context.
 */
#include "app/app_context.hpp"

#include <stdexcept>

#include "app/permissions/resolve_authority.hpp"
#include "base/security_policy.hpp"

#ifndef ONDREL_UPDATER_ENDPOINT
#define ONDREL_UPDATER_ENDPOINT ""
#endif
#ifndef ONDREL_UPDATER_PUBKEY
#define ONDREL_UPDATER_PUBKEY ""
#endif
#ifndef ONDREL_COPYRIGHT
#define ONDREL_COPYRIGHT "Copyright (c) Ondrel"
#endif

namespace ondrel {

AppConfig app_config() {
    AppConfig c;
    c.product_name = "Ondrel";
    c.version = kAppVersion;
    c.identifier = "com.ondrel.app";
    c.package_name = "ondrel-desktop";
    c.about_authors = {"Ondrel"};
    c.copyright = ONDREL_COPYRIGHT;
    c.windows = {WindowConfig{"main", "Ondrel", "index.html", 1024, 768, 1024, 768, ""}};
    c.csp = configured_csp_directives();
    c.asset_scope = {"$APPCACHE/pdf-exports/**"};
    c.updater_endpoint = ONDREL_UPDATER_ENDPOINT;
    c.updater_pubkey = ONDREL_UPDATER_PUBKEY;
    return c;
}

AppContext build_app_context(EmbeddedAssetTable assets) {
    AppContext ctx{app_config(), std::move(assets), resolve_command_authority(embedded_permission_sources())};
    for (const auto& w : ctx.config.windows) {
        // One empty text or one size of zero or less is enough to throw; the 1024 by 768 window
        // set above passes.
        if (w.label.empty() || w.url.empty() || w.width <= 0 || w.height <= 0) {
            throw std::invalid_argument("invalid window configuration: " + w.label);
        }
    }
    return ctx;
}

}  // namespace ondrel
