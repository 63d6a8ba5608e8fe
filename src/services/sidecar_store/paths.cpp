/*
 * Derives the names of manifest files and cache entries from a content key. They all start from
 * sidecar_path_key, which unifies the slashes and hashes the result, so the key's own characters
 * never appear in a name.
 */
#include "services/sidecar_store/paths.hpp"

#include <algorithm>

#include "blake3.h"

namespace ondrel::sidecar {

std::string normalize_store_key(std::string_view key) {
    std::string out(key);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would index before the table. Byte 0xAF gives a, then f.
    for (const unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::string sidecar_path_key(std::string_view key) {
    // Makes a\b and a/b share one name. A key that is already normalised passes unchanged, so
    // callers may hand over either form.
    const std::string store_key = normalize_store_key(key);
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, store_key.data(), store_key.size());
    std::string digest(BLAKE3_OUT_LEN, '\0');
    blake3_hasher_finalize(&hasher, reinterpret_cast<std::uint8_t*>(digest.data()), digest.size());
    return to_hex(digest);
}

std::string sidecar_json_key(std::string_view key) { return sidecar_path_key(key) + ":bot.json"; }
std::string sidecar_md_key(std::string_view key) { return sidecar_path_key(key) + ":bot.md"; }

std::string manifest_file_name(std::string_view key) { return sidecar_path_key(key) + ".json"; }
std::string temp_manifest_file_name(std::string_view key) { return "." + sidecar_path_key(key) + ".tmp"; }

bool is_stale_temp_manifest_name(std::string_view name) { return name.starts_with('.') && name.ends_with(".tmp"); }

bool is_manifest_file_name(std::string_view name) {
    // The dot test keeps hidden files out, including one named just .json.
    return name.size() >= 5 && name.ends_with(".json") && !name.starts_with('.');
}

Result<std::filesystem::path> sidecar_root_dir(const AppPaths& paths) {
    // With an empty folder the root would become a relative path below the working directory.
    if (paths.data_dir.empty()) return fail(AppError::file_system("could not resolve the application data folder"));
    return paths.data_dir / kStoreFolder;
}

}  // namespace ondrel::sidecar
