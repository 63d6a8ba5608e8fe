#pragma once
// How everything in the sidecar store is named: the store's folder, store keys, path keys, and the
// names of manifest files and cache entries derived from them.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "base/app_paths.hpp"

namespace ondrel::sidecar {

inline constexpr const char* kStoreFolder = "sidecars";
inline constexpr const char* kManifestsFolder = "manifests";
inline constexpr const char* kCacheFolder = "cache";

// The key with every backslash turned into a forward slash.
std::string normalize_store_key(std::string_view key);

// Lower-case hex BLAKE3 of the UTF-8 bytes of the store key (the key is normalised first).
std::string sidecar_path_key(std::string_view key);

std::string sidecar_json_key(std::string_view key);  // "<path key>:bot.json"
std::string sidecar_md_key(std::string_view key);    // "<path key>:bot.md"

std::string manifest_file_name(std::string_view key);       // "<path key>.json"
std::string temp_manifest_file_name(std::string_view key);  // ".<path key>.tmp"

// What the store's opening does with a name found in the manifests folder.
bool is_stale_temp_manifest_name(std::string_view name);
bool is_manifest_file_name(std::string_view name);

// "<data dir>/sidecars"; fails when the application data folder is unknown.
Result<std::filesystem::path> sidecar_root_dir(const AppPaths& paths);

// Lower-case hex of bytes, two digits per byte, high nibble first.
std::string to_hex(std::string_view bytes);

}  // namespace ondrel::sidecar
