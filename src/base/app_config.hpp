#pragma once
// The compiled-in configuration of the application: product, windows, security policy, update feed.

#include <map>
#include <string>
#include <vector>

namespace ondrel {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string background;  // "#rrggbb" shown before the page paints; empty: the toolkit's own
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
    std::vector<std::string> asset_scope;    // "$APPCACHE/pdf-exports/**"
    std::string updater_endpoint;
    std::string updater_pubkey;
};

}  // namespace ondrel
