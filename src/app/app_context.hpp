#pragma once
// The application context built once at start: configuration, package information, assets.

#include "app/command_authority.hpp"
#include "base/app_config.hpp"
#include "base/assets/embedded_asset_table.hpp"

namespace ondrel {

// The release, as `ondrel --version`, About and the package metadata name it.
inline constexpr const char* kAppVersion = "1.1.0";

struct AppContext {
    AppConfig config;
    EmbeddedAssetTable assets;
    CommandAuthority authority;
};

// The compiled-in configuration.
AppConfig app_config();

// Validates every value; throws on the first invalid one (start-up ends with code 101).
AppContext build_app_context(EmbeddedAssetTable assets);

}  // namespace ondrel
