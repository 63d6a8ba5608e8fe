/*
 * Sends one prepared file and reports its progress. The object is stored first, then the backend's
 * record for it is awaited, and only then is the metadata patched onto that record. Each failure
 * that ends the send goes through one helper, which emits the "failed" event and returns the
 * matching error, so the event and the result agree.
 */
#include "commands/file_bank/upload/send.hpp"

#include <spdlog/spdlog.h>

#include "platform/random/uuid.hpp"
#include "services/file_bank/file_kinds.hpp"

namespace ondrel {

namespace {

UploadMetadata metadata_of(const PreparedUpload& f) {
    UploadMetadata m;
    m.mimetype = std::string(content_type_for_extension(f.extension));
    m.original_filename = f.file_name;
    if (!f.local_path.empty()) m.source_path = f.local_path;
    // The record carries the content key, not bytes_hash, because the batch's duplicate lookup
    // searches by that key. The two can differ for files under the zip rule.
    m.blake3 = f.content_hash;
    m.phash = f.phash;
    m.has_sidecar = f.has_sidecar;
    return m;
}

}  // namespace

void UploadRun::emit(const std::string& local_path, std::string_view status, const std::optional<std::string>& file_id,
                     const std::optional<std::string>& canonical_filename,
                     const std::optional<std::string>& error) const {
    // Each status except "uploading" counts the file as finished, so a file may get just one such
    // event or the count would pass the total. fetch_add returns the old value: with 2 files done,
    // the next to finish reports 3. The counter is atomic because sends run in parallel.
    const std::uint32_t count = status == "uploading" ? completed->load() : completed->fetch_add(1) + 1;
    json::Json payload = {{"operationId", operation_id},
                          {"localPath", local_path},
                          {"fileId", file_id ? json::Json(*file_id) : json::Json(nullptr)},
                          {"status", status}};
    if (canonical_filename) payload["canonicalFilename"] = *canonical_filename;
    payload["error"] = error ? json::Json(*error) : json::Json(nullptr);
    payload["completedCount"] = count;
    payload["totalCount"] = total;
    try {
        app.emit(kUploadProgressEvent, payload);
    } catch (...) {
        // A lost event changes nothing of the run.
    }
}

std::expected<UploadedPrepared, FailedPrepared> upload_prepared_file(const UploadRun& run, std::size_t index,
                                                                     const PreparedUpload& file) {
    const auto failed = [&](std::string message) {
        run.emit(file.local_path, "failed", std::nullopt, std::nullopt, message);
        return std::unexpected(FailedPrepared{index, file.local_path, std::move(message)});
    };
    // This function looks at the cancel flag only here; a file past this point goes on through its
    // remaining steps.
    if (run.cancelled()) return failed("Cancelled");
    run.emit(file.local_path, "uploading", std::nullopt, std::nullopt, std::nullopt);
    // The id is chosen before the upload, so the stored object, the record wait, the patch and the
    // answer all use the same one.
    const std::string file_id = new_uuid_v4();
    const UploadMetadata metadata = metadata_of(file);
    const UploadSource source{file.local_path, file.size, file.bytes_hash, file.file};
    if (auto ok = upload_storage_object(run.client, run.publishable_key, run.auth_token, run.org_id, file_id,
                                        file.extension, source, metadata, run.limits);
        !ok) {
        return failed(ok.error().display());
    }
    // The stored object stays whatever happens from here on.
    const auto found =
        wait_for_file_record(run.client, run.publishable_key, run.auth_token, file_id, run.org_id, run.app.clock());
    // An error means the lookup itself failed; an empty result means it worked but found no
    // record.
    if (!found) return failed("File record verification failed: " + found.error().display());
    if (!*found) return failed("File record was not created after upload");
    // A failed patch is only logged: the object and its record exist by now, so the file still
    // counts as uploaded.
    if (auto ok = patch_file_metadata(run.client, run.publishable_key, run.auth_token, file_id, run.org_id, metadata);
        !ok) {
        spdlog::warn("[upload_files_to_storage] patch_file_metadata failed: {}", ok.error().display());
    }
    run.emit(file.local_path, "uploaded", file_id, std::nullopt, std::nullopt);
    return UploadedPrepared{index, file_id};
}

}  // namespace ondrel
