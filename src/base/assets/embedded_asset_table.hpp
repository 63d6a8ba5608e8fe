#pragma once
// The web assets compiled into the executable.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

struct EmbeddedAsset {
    std::string_view path;                 // "/index.html"
    std::span<const std::uint8_t> brotli;  // compressed bytes
};

struct EmbeddedAssetTable {
    std::span<const EmbeddedAsset> assets;
    std::vector<std::string> global_script_hashes;                // "'sha256-<base64>'"
    std::map<std::string, std::vector<std::string>> page_hashes;  // page path -> inline script hashes
};

// The table generated from the page's build output.
EmbeddedAssetTable embedded_asset_table();

}  // namespace ondrel
