#include "commands/file_bank/upload/send.hpp"

#include <cstring>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/http/status_text.hpp"
#include "platform/random/uuid.hpp"
#include "services/file_bank/file_kinds.hpp"

namespace ondrel {

namespace {

using SortedJson = nlohmann::json;

constexpr auto kRecordDeadline = std::chrono::seconds(4);
constexpr std::chrono::seconds kStallLimit{60};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string metadata_json(const PreparedUpload& f) {
    SortedJson m = SortedJson::object();
    m["blake3"] = f.content_hash;
    if (f.has_sidecar) m["hasSidecar"] = true;
    m["mimetype"] = std::string(content_type_for_extension(f.extension));
    m["originalFilename"] = f.file_name;
    if (f.phash) m["phash"] = *f.phash;
    m["source"] = "desktop_source";
    if (!f.local_path.empty()) m["sourcePath"] = f.local_path;
    return m.dump();
}

std::string form_field_text(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\' || c == '\r' || c == '\n') out.push_back('%');
        else out.push_back(c);
    }
    return out;
}

// The multipart body streamed from the file: head, the file's bytes, then the metadata part.
Status store_object(const UploadRun& run, const PreparedUpload& f, const std::string& url) {
    auto file = std::make_shared<Fd>();
    file->fd = ::open(f.local_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) return fail(AppError::from_errno(errno));
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return fail(AppError::from_errno(errno));
    if (static_cast<std::uint64_t>(st.st_size) != f.size) {
        return fail(AppError::upload("File changed after it was prepared: " + f.local_path));
    }
    const std::string boundary = "ondrel-" + new_uuid_v4();
    const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             form_field_text(f.file_name) + "\"\r\nContent-Type: " +
                             std::string(content_type_for_extension(f.extension)) + "\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n" +
                             metadata_json(f) + "\r\n--" + boundary + "--\r\n";
    struct Cursor {
        std::uint64_t pos = 0;
    };
    auto cursor = std::make_shared<Cursor>();
    const std::uint64_t file_end = head.size() + f.size;
    http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = backend_auth_headers(run.publishable_key, run.auth_token);
    request.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + boundary});
    request.limits = http::Limits{std::nullopt, kStallLimit, 1, std::chrono::seconds(30)};
    request.stream = http::BodySource{
        file_end + tail.size(), [=](char* buf, std::size_t cap) -> std::optional<std::size_t> {
            std::size_t n = 0;
            while (n < cap) {
                const std::uint64_t p = cursor->pos;
                if (p < head.size()) {
                    const std::size_t k = std::min<std::size_t>(cap - n, head.size() - p);
                    std::memcpy(buf + n, head.data() + p, k);
                    n += k;
                    cursor->pos += k;
                } else if (p < file_end) {
                    const std::size_t want = std::min<std::uint64_t>(cap - n, file_end - p);
                    const ssize_t got = ::read(file->fd, buf + n, want);
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) return std::nullopt;  // the file shrank or broke while sending
                    n += static_cast<std::size_t>(got);
                    cursor->pos += static_cast<std::uint64_t>(got);
                } else if (p < file_end + tail.size()) {
                    const std::size_t k = std::min<std::size_t>(cap - n, file_end + tail.size() - p);
                    std::memcpy(buf + n, tail.data() + (p - file_end), k);
                    n += k;
                    cursor->pos += k;
                } else {
                    break;
                }
            }
            return n;
        }};
    const auto response = run.client.http->send(request);
    if (!response) return fail(http_error_to_app_error(response.error()));
    if (response->status < 200 || response->status > 299) {
        const std::string_view body = response->body_error ? std::string_view() : std::string_view(response->body);
        return fail(AppError::upload("Storage upload failed: " + http::status_text(response->status) + " - " +
                                     std::string(body)));
    }
    return {};
}

// The backend writes the row after storing the object; ask until it is there or 4 s have passed.
std::optional<std::string> await_record(const UploadRun& run, const std::string& file_id) {
    Clock& clock = run.app.clock();
    const auto deadline = clock.now() + kRecordDeadline;
    std::chrono::milliseconds pause{50};
    while (clock.now() < deadline) {
        const auto record = fetch_file_record(run.client, run.publishable_key, run.auth_token, file_id, run.org_id);
        if (!record) return "File record verification failed: " + record.error().display();
        if (record->has_value()) return std::nullopt;
        clock.sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(400));
    }
    return std::string("File record was not created after upload");
}

void patch_metadata(const UploadRun& run, const PreparedUpload& f, const std::string& file_id) {
    SortedJson body = SortedJson::object();
    body["blake3"] = f.content_hash;
    body["original_filename"] = f.file_name;
    if (f.phash) body["phash"] = *f.phash;
    if (f.has_sidecar) body["pre_processed"] = true;
    body["source"] = "desktop_source";
    if (!f.local_path.empty()) body["source_path"] = f.local_path;
    http::Request request;
    request.method = "PATCH";
    request.url = rest_url(run.client, "files?id=eq." + file_id + "&org_id=eq." + run.org_id);
    request.headers = backend_auth_headers(run.publishable_key, run.auth_token);
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"Prefer", "return=minimal"});
    request.body = body.dump();
    const auto response = run.client.http->send(request);
    if (!response) {
        spdlog::warn("Failed to update file metadata for {}: {}", file_id, http_error_to_app_error(response.error()).display());
    } else if (response->status < 200 || response->status > 299) {
        spdlog::warn("Failed to update file metadata for {}: {}", file_id,
                     backend_status_error("Patch file metadata", *response).display());
    }
}

}  // namespace

void UploadRun::emit(const std::string& local_path, std::string_view status, const std::optional<std::string>& file_id,
                     const std::optional<std::string>& canonical_filename,
                     const std::optional<std::string>& error) const {
    const std::uint32_t count = status == "uploading" ? completed->load() : completed->fetch_add(1) + 1;
    json::Json payload = {{"operationId", operation_id}, {"localPath", local_path},
                          {"fileId", file_id ? json::Json(*file_id) : json::Json(nullptr)}, {"status", status}};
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
    if (run.cancelled()) return failed("Cancelled");
    run.emit(file.local_path, "uploading", std::nullopt, std::nullopt, std::nullopt);
    const std::string file_id = new_uuid_v4();
    for (const auto& [value, field] : {std::pair{std::string_view(run.org_id), "org_id"},
                                       std::pair{std::string_view(file_id), "file_id"},
                                       std::pair{std::string_view(file.extension), "extension"}}) {
        if (auto ok = validate_identifier(value, field); !ok) return failed(ok.error().display());
    }
    const auto url = storage_object_url(run.client, run.org_id + "/" + file_id + "." + file.extension);
    if (auto ok = store_object(run, file, url); !ok) return failed(ok.error().display());
    if (auto problem = await_record(run, file_id)) return failed(*problem);
    patch_metadata(run, file, file_id);
    run.emit(file.local_path, "uploaded", file_id, std::nullopt, std::nullopt);
    return UploadedPrepared{index, file_id};
}

}  // namespace ondrel
