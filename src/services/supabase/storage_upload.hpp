#pragma once
// The three backend steps of one file upload: the object sent to the bucket "files" with its metadata
// part, the wait for the row that the backend files for it, and the update of the row's source columns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/unique_fd.hpp"
#include "platform/runtime/clock.hpp"
#include "services/supabase/client.hpp"

namespace ondrel {

// What the upload tells the backend about a file; it serves the storage request and the row update.
struct UploadMetadata {
    std::string mimetype;
    std::string original_filename;
    std::string source = "desktop_source";
    std::optional<std::string> source_path;
    std::optional<std::string> blake3;
    std::optional<std::string> phash;
    bool has_sidecar = false;
};

// A large file may take far longer than any fixed total; only a transfer that stops moving fails.
struct StorageUploadLimits {
    std::chrono::milliseconds stall{std::chrono::seconds(60)};
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
};

// The stall limit from ONDREL_UPLOAD_STALL_MS (a whole number above 0) when set; the defaults otherwise.
StorageUploadLimits storage_upload_limits_from_environment();

// The file whose bytes go into the "file" part, streamed from disk. Preparation saw `size` bytes whose
// plain BLAKE3 was `bytes_hash`; a file that no longer matches is not stored.
// `file`, when set, is the prepared object itself, still open: its bytes are sent whatever `path` names
// by then; without it the path is opened (a regular file only).
struct UploadSource {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::string bytes_hash;
    std::shared_ptr<const UniqueFd> file;
};

// The metadata part: compact JSON with sorted keys; "hasSidecar" only when set.
Result<std::string> storage_metadata_text(const UploadMetadata& metadata);
// The row update: compact JSON with sorted keys; "pre_processed" only when set.
std::string patch_body_text(const UploadMetadata& metadata);

Status upload_storage_object(const SupabaseClient& client, std::string_view publishable_key,
                             std::string_view access_token, std::string_view org_id, std::string_view file_id,
                             std::string_view extension, const UploadSource& source, const UploadMetadata& metadata,
                             const StorageUploadLimits& limits = {});

inline constexpr auto kFileRecordDeadline = std::chrono::seconds(4);

// True once the row is there, false when the deadline passed first; a failed lookup ends the wait.
Result<bool> wait_for_file_record(const SupabaseClient& client, std::string_view publishable_key,
                                  std::string_view access_token, std::string_view file_id, std::string_view org_id,
                                  Clock& clock);

Status patch_file_metadata(const SupabaseClient& client, std::string_view publishable_key,
                           std::string_view access_token, std::string_view file_id, std::string_view org_id,
                           const UploadMetadata& metadata);

}  // namespace ondrel
