#pragma once
// The content-addressed disk cache that holds the sidecar documents, in its fixed on-disk form:
//   index-v5/<sha1(key) split 2/2/36>   append-only buckets of "\n<sha256(record)>\t<record JSON>"
//   content-v2/sha256/<hex split 2/2/60> the stored bytes, shared by equal values
//   tmp/                                  files of writes in progress
// Nothing here compacts a bucket or deletes a content file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "platform/runtime/clock.hpp"

namespace ondrel::sidecar {

std::filesystem::path bucket_path(const std::filesystem::path& cache_dir, std::string_view key);
std::filesystem::path content_path(const std::filesystem::path& cache_dir, std::string_view algorithm,
                                   std::string_view digest_hex);

// The record line appended for a write (integrity set) or a removal (integrity none).
std::string bucket_record_line(std::string_view key, const std::optional<std::string>& integrity, std::uint64_t time_ms,
                               std::uint64_t size);

// The entry's bytes, none when the entry is absent; checked against its integrity string.
Result<std::optional<std::string>> sidecar_cache_read(const std::filesystem::path& cache_dir, std::string_view key);

Status sidecar_cache_write(const std::filesystem::path& cache_dir, std::string_view key, std::string_view value,
                           const Clock& clock);

// Appends a removal record, whether or not the key has an entry.
Status sidecar_cache_remove(const std::filesystem::path& cache_dir, std::string_view key, const Clock& clock);

// Removes the bot.json and then the bot.md entry of one stored content, each only when a read finds
// it; stops at the first failure.
Status sidecar_cache_remove_entries(const std::filesystem::path& cache_dir, std::string_view store_key,
                                    const Clock& clock);

}  // namespace ondrel::sidecar
