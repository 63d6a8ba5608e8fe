#pragma once
// The application context built once at start: configuration, package information, assets.

#include <map>
#include <string>
#include <vector>

#include "base/assets/embedded_asset_table.hpp"
#include "app/command_authority.hpp"

namespace ondrel {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::vector<std::string> about_authors;
    std::string copyright;
    std::vector<WindowConfig> windows;
    std::map<std::string, std::string> csp;  // directive -> space-separated sources
    std::vector<std::string> asset_scope;     // "$APPCACHE/pdf-exports/**"
    std::string updater_endpoint;
    std::string updater_pubkey;
};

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
