#pragma once
// Reading the embedded assets: request paths to keys with the page's route fallback, decompression,
// and the script hashes a served page admits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/assets/embedded_asset_table.hpp"

namespace ondrel {

// The key that answers a request path: the path itself, then with ".html", then with "/index.html",
// and last the entry page. Client-side routes ("/settings") therefore answer the entry page.
std::optional<std::string> resolve_asset_key(const EmbeddedAssetTable& table, std::string_view request_path);

// The uncompressed bytes of one asset, decompressed anew on every call.
std::optional<std::string> read_asset(const EmbeddedAssetTable& table, std::string_view key);

// The global script hashes followed by the page's own.
std::vector<std::string> script_hashes_for(const EmbeddedAssetTable& table, std::string_view key);

// "%41" -> "A"; an escape that is not two hex digits stays as written.
std::string percent_decode(std::string_view text);

}  // namespace ondrel
