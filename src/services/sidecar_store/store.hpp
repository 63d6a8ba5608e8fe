#pragma once
// The local sidecar store: per stored content a manifest file and two cache entries (bot.json and
// bot.md), keyed by the content key of the file they describe, with all manifest entries held in
// memory so that presence checks never touch the disk.

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"
#include "platform/runtime/clock.hpp"
#include "services/sidecar_store/key_locks.hpp"
#include "services/sidecar_store/manifest.hpp"

namespace ondrel::sidecar {

// (content_hash, updated_at) of one manifest entry.
using EntryTimestamp = std::pair<std::string, std::string>;

// A cheap handle: copies share the manifest map, its lock and the key-lock table.
class SidecarStore {
public:
    const std::filesystem::path& manifests_dir() const { return manifests_dir_; }
    const std::filesystem::path& cache_dir() const { return cache_dir_; }

    // True when the map holds an entry for the key with both documents present.
    bool has_sidecar(std::string_view key) const;
    std::optional<ManifestEntry> entry(std::string_view key) const;
    std::size_t entry_count() const;

    // Stores both documents under the content key of the local file's current bytes (hashed as
    // `hash_file` does), then its manifest file (written to a temporary name, synced, renamed into place),
    // then the map entry.
    Result<ManifestEntry> write_sidecar_entry(const FsEntry& local_file, std::string_view bot_json,
                                              std::string_view bot_md) const;

    // Removes the cache documents, the map entry and the manifest file, in that order.
    Status remove_sidecar_entry(std::string_view content_key) const;

    std::vector<EntryTimestamp> snapshot_entry_timestamps() const;

    // The stored document as text (invalid UTF-8 replaced), none when the store has none.
    Result<std::optional<std::string>> read_sidecar_markdown(std::string_view content_key) const;
    Result<std::optional<std::string>> read_sidecar_json(std::string_view content_key) const;

    // Whether the key-lock table holds an entry for the key.
    bool holds_key_lock(std::string_view key) const;

    friend Result<SidecarStore> open_sidecar_store(const std::filesystem::path& root, Clock& clock);

private:
    struct Shared {
        mutable std::shared_mutex entries_mutex;
        std::unordered_map<std::string, ManifestEntry> entries;
        KeyLockTable key_locks;
        Clock* clock = nullptr;
    };

    Result<std::optional<std::string>> read_document(std::string_view content_key, bool markdown) const;
    Status write_manifest_file(const std::string& store_key, const ManifestEntry& entry) const;

    std::filesystem::path manifests_dir_;
    std::filesystem::path cache_dir_;
    std::shared_ptr<Shared> shared_;
};

// Creates the root and its "manifests" and "cache" folders, deletes stale temporary manifests and
// loads the others; a manifest that cannot be read or parsed is skipped and logged.
Result<SidecarStore> open_sidecar_store(const std::filesystem::path& root, Clock& clock);

// The content key of a local file, hashed with its extension as it is read piece by piece. An anchored
// entry is opened below its checked folder and hashed through that descriptor.
Result<std::string> hash_file(const FsEntry& file);

// The extension text the content key is computed with: after the last ".", empty when there is none
// or it is not valid UTF-8.
std::string content_key_extension(const std::filesystem::path& path);

}  // namespace ondrel::sidecar
