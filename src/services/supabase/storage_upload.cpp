/*
 * Sends one file to the storage bucket, polls for the row that the backend files for it, and
 * writes the file's details into that row. The three steps share no state here, so the caller runs
 * them in this order and passes matching ids to each. One metadata struct is turned into two JSON
 * texts with different keys, one for the upload's metadata part and one for the row. Upload and
 * update check their identifiers before they build an address.
 */
#include "services/supabase/storage_upload.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/http/status_text.hpp"
#include "platform/random/uuid.hpp"
#include "services/supabase/multipart_upload_body.hpp"

namespace ondrel {

namespace {

using SortedJson = nlohmann::json;  // std::map objects: the writer emits keys in sorted order

bool succeeded(const http::Response& response) { return response.status >= 200 && response.status <= 299; }

// A body with an error set counts as empty, so a partial text does not land in an error message.
// The view points into `response`, which must outlive it.
std::string_view readable_body(const http::Response& response) {
    return response.body_error ? std::string_view() : std::string_view(response.body);
}

}  // namespace

StorageUploadLimits storage_upload_limits_from_environment() {
    StorageUploadLimits limits;
    if (const char* v = std::getenv("ONDREL_UPLOAD_STALL_MS"); v != nullptr) {
        char* end = nullptr;
        const long long ms = std::strtoll(v, &end, 10);
        // `end == v` means that no digits were read, and a leftover character refuses text such as
        // "5s". "5000" gives five seconds; a refused value leaves the default in place.
        if (end != v && *end == '\0' && ms > 0) limits.stall = std::chrono::milliseconds(ms);
    }
    return limits;
}

Result<std::string> storage_metadata_text(const UploadMetadata& m) {
    SortedJson o = SortedJson::object();
    o["mimetype"] = m.mimetype;
    o["originalFilename"] = m.original_filename;
    o["source"] = m.source;
    if (m.source_path) o["sourcePath"] = *m.source_path;
    if (m.blake3) o["blake3"] = *m.blake3;
    if (m.phash) o["phash"] = *m.phash;
    if (m.has_sidecar) o["hasSidecar"] = true;
    try {
        // By default dump() throws on text that is not valid UTF-8, which a file name may be.
        // Turned into an error here, it stops the upload before anything is sent.
        return o.dump();
    } catch (const SortedJson::exception& e) {
        return fail(AppError::serialization(e.what()));
    }
}

// These keys differ from the storage text: "original_filename" instead of "originalFilename", and
// "pre_processed" for the sidecar flag. An unset optional is left out rather than sent as null, so
// it does not ask for its column to be cleared.
std::string patch_body_text(const UploadMetadata& m) {
    SortedJson o = SortedJson::object();
    o["source"] = m.source;
    o["original_filename"] = m.original_filename;
    if (m.source_path) o["source_path"] = *m.source_path;
    if (m.blake3) o["blake3"] = *m.blake3;
    if (m.phash) o["phash"] = *m.phash;
    if (m.has_sidecar) o["pre_processed"] = true;
    // Invalid UTF-8 cannot reach here: the texts came from JSON or were checked.
    return o.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

Status upload_storage_object(const SupabaseClient& client, std::string_view publishable_key,
                             std::string_view access_token, std::string_view org_id, std::string_view file_id,
                             std::string_view extension, const UploadSource& source, const UploadMetadata& metadata,
                             const StorageUploadLimits& limits) {
    // All three values are formatted as they are into the object's path, so they are checked
    // before the address is built.
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    if (auto ok = validate_identifier(file_id, "file_id"); !ok) return fail(ok.error());
    if (auto ok = validate_identifier(extension, "extension"); !ok) return fail(ok.error());
    const auto url = storage_object_url(client, fmt::format("{}/{}.{}", org_id, file_id, extension));
    const auto metadata_text = storage_metadata_text(metadata);
    if (!metadata_text) return fail(metadata_text.error());
    // Checked before the body is opened, because the type is handed to it for the multipart text,
    // where a line break would start a new header.
    for (const unsigned char c : metadata.mimetype) {
        if (http::is_forbidden_header_byte(c)) return fail(AppError::upload("invalid MIME type"));
    }
    // The random boundary is practically certain not to occur in the file's own bytes, where it
    // would end the part early.
    auto body = MultipartUploadBody::open(source, metadata.original_filename, metadata.mimetype, *metadata_text,
                                          "ondrel-" + new_uuid_v4());
    if (!body) return fail(body.error());

    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = backend_auth_headers(publishable_key, access_token);
    request.headers.push_back({"Content-Type", (*body)->content_type()});
    request.limits = http::Limits{std::nullopt, limits.stall, limits.connect};
    request.stream = (*body)->body_source();
    const auto response = client.http->send(request);
    // Asked before the response is looked at: a changed file makes the body break off, and the
    // transfer error that follows would hide the real cause. `body` must stay alive until here,
    // since the request reads through it.
    if ((*body)->file_changed()) {
        return fail(AppError::upload("File changed after it was prepared: " + source.path.string()));
    }
    if (!response) return fail(http_error_to_app_error(response.error()));
    if (!succeeded(*response)) {
        return fail(AppError::upload(fmt::format("Storage upload failed: {} - {}", http::status_text(response->status),
                                                 readable_body(*response))));
    }
    return {};
}

Result<bool> wait_for_file_record(const SupabaseClient& client, std::string_view publishable_key,
                                  std::string_view access_token, std::string_view file_id, std::string_view org_id,
                                  Clock& clock) {
    const auto deadline = clock.now() + kFileRecordDeadline;
    // With instant lookups the row is asked for at 0, 50, 150, 350 and 750 ms, then every 400 ms,
    // the last time at 3950 ms. The doubling finds a quick row early without flooding the backend
    // when it is slow.
    std::chrono::milliseconds pause{50};
    while (clock.now() < deadline) {
        const auto record = fetch_file_record(client, publishable_key, access_token, file_id, org_id);
        if (!record) return fail(record.error());
        // A successful lookup with an empty value means that the row is not there yet, which is
        // the one case that goes on waiting.
        if (record->has_value()) return true;
        clock.sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(400));
    }
    return false;
}

Status patch_file_metadata(const SupabaseClient& client, std::string_view publishable_key,
                           std::string_view access_token, std::string_view file_id, std::string_view org_id,
                           const UploadMetadata& metadata) {
    if (auto ok = validate_identifier(file_id, "file_id"); !ok) return fail(ok.error());
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    http::Request request;
    request.method = "PATCH";
    request.url = rest_url(client, fmt::format("files?id=eq.{}&org_id=eq.{}", file_id, org_id));
    request.headers = backend_auth_headers(publishable_key, access_token);
    request.headers.push_back({"Content-Type", "application/json"});
    // Only the status is used below, so the backend is asked not to send the changed row back.
    request.headers.push_back({"Prefer", "return=minimal"});
    request.body = patch_body_text(metadata);
    const auto response = client.http->send(request);
    if (!response) return fail(http_error_to_app_error(response.error()));
    if (!succeeded(*response)) return fail(backend_status_error("Patch file metadata", *response));
    return {};
}

}  // namespace ondrel
