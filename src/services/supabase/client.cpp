/*
 * Composes HTTP requests to a Supabase backend, sends them, and turns the answers into file
 * records, hash matches or AppErrors. A call that takes identifiers validates them before it
 * composes anything, so bad input costs no request. The request then starts with the auth headers
 * and goes through one send step, which rejects transport failures and statuses outside 2xx. Where
 * rows are expected, the body must also have arrived whole before it is parsed, and a single
 * malformed row fails the call. Request bodies are built with sorted keys, so equal input yields
 * equal text.
 */
#include "services/supabase/client.hpp"

#include <cmath>

#include <fmt/format.h>

#include "platform/http/status_text.hpp"
#include "services/supabase/json_rows.hpp"

namespace ondrel {

namespace {

using SortedJson = nlohmann::json;  // std::map objects: the writer emits keys in sorted order

// Rest and storage paths bring their own leading "/", so "host//" has to become "host" here or the
// composed URL would hold empty segments. The result is a view into the argument and lives no
// longer than it.
std::string_view trim_trailing_slashes(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return base;
}

// Plain ASCII ranges, independent of the locale. Taking unsigned char makes the bytes of a
// multi-byte UTF-8 character compare as 128 and up, so they are refused, as are ".", "/", "&" and
// "%".
bool is_identifier_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Going through text converts one JSON type into the other at every level, so the keys of nested
// objects end up sorted too.
SortedJson sorted(const json::Json& value) { return SortedJson::parse(value.dump()); }

template <class T>
SortedJson or_null(const std::optional<T>& v) {
    // An absent value becomes an explicit JSON null, so its key still appears in the request body.
    return v ? SortedJson(*v) : SortedJson(nullptr);
}

http::Request backend_request(std::string method, std::string url, std::string_view key, std::string_view token) {
    http::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = backend_auth_headers(key, token);
    return request;
}

// The path is relative to the REST root. Callers may append further headers to the returned
// request, since the auth headers and the content type are already in place.
http::Request json_post(const SupabaseClient& client, std::string_view path, std::string_view key,
                        std::string_view token, const SortedJson& body) {
    auto request = backend_request("POST", rest_url(client, path), key, token);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body.dump();
    return request;
}

// Sends and turns a transport failure or a status outside 2xx into the request's error.
Result<http::Response> send_checked(const SupabaseClient& client, const http::Request& request, std::string_view what) {
    auto response = client.http->send(request);
    if (!response) return fail(http_error_to_app_error(response.error()));
    // Redirect statuses count as failures here too: 299 passes, 300 does not.
    if (response->status < 200 || response->status > 299) return fail(backend_status_error(what, *response));
    // A 2xx response whose body broke off still passes; callers that parse the body must call
    // require_body first.
    return std::move(*response);
}

// A success body that is to be parsed must have arrived whole.
Status require_body(const http::Response& response) {
    if (response.body_error) return fail(http_error_to_app_error(*response.body_error));
    return {};
}

// Used when an answer arrived but its content is not the expected rows; the error carries the
// request's URL.
AppError decode_error(const http::Request& request) {
    return http_error_to_app_error(http::HttpError{http::ErrorKind::Decode, request.url});
}

struct BatchRow {
    std::string hash;
    std::string file_id;
};

// All or nothing: one row without a readable hash or file_id discards the whole list, so a caller
// cannot mistake a partial answer for a complete one.
std::optional<std::vector<BatchRow>> read_batch_rows(std::string_view body, std::string_view hash_key) {
    auto rows = parse_row_array(body);
    if (!rows) return std::nullopt;
    std::vector<BatchRow> out;
    out.reserve(rows->size());
    try {
        for (const auto& row : *rows) {
            out.push_back({json::field<std::string>(row, hash_key), json::field<std::string>(row, "file_id")});
        }
    } catch (const json::ReadError&) {
        return std::nullopt;
    }
    return out;
}

// Common path of both duplicate searches, which differ only in the procedure, the name of its list
// parameter and the row key that holds the hash. Callers validate org_id and the hashes
// beforehand; nothing is checked here.
Result<HashMatches> batch_lookup(const SupabaseClient& client, std::string_view key, std::string_view token,
                                 std::string_view org_id, const std::vector<std::string>& hashes,
                                 std::string_view procedure, std::string_view list_key, std::string_view row_key) {
    SortedJson body = SortedJson::object();
    body["p_org_id"] = std::string(org_id);
    body[std::string(list_key)] = hashes;
    const auto request = json_post(client, fmt::format("rpc/{}", procedure), key, token, body);
    auto response = send_checked(client, request, procedure);
    if (!response) return fail(response.error());
    if (auto ok = require_body(*response); !ok) return fail(ok.error());
    const auto rows = read_batch_rows(response->body, row_key);
    if (!rows) return fail(decode_error(request));
    HashMatches matches;
    // When several rows name the same hash, the last one wins: rows (h, f1) and (h, f2) leave h
    // mapped to f2. Hashes without a row are simply missing from the map.
    for (const auto& row : *rows) matches.insert_or_assign(row.hash, row.file_id);
    return matches;
}

}  // namespace

// Throws json::ReadError when a field cannot be read as its type, so callers must catch it.
FileRecord FileRecord::read_json(const json::Json& row) {
    // Keeps a value of whatever JSON type it has; a missing key and an explicit null both become
    // nullopt.
    auto any_value = [&](std::string_view name) -> std::optional<json::Json> {
        const auto it = row.find(name);
        if (it == row.end() || it->is_null()) return std::nullopt;
        return *it;
    };
    FileRecord r;
    r.id = json::field<std::string>(row, "id");
    r.classification = json::field<std::optional<std::string>>(row, "classification");
    r.confidence = json::field<std::optional<double>>(row, "confidence");
    r.reasoning = json::field<std::optional<std::string>>(row, "reasoning");
    r.parsed_md = json::field<std::optional<std::string>>(row, "parsed_md");
    r.parsed_json = any_value("parsed_json");
    r.metadata = any_value("metadata");
    r.source_path = json::field<std::optional<std::string>>(row, "source_path");
    r.original_filename = json::field<std::optional<std::string>>(row, "original_filename");
    return r;
}

// The time limit belongs to the HTTP client, so it covers every request sent through this handle
// and its copies.
SupabaseClient create_supabase_client(std::string base_url) {
    http::Limits limits;
    limits.total = kBackendRequestLimit;
    return SupabaseClient{std::move(base_url), std::make_shared<http::Client>(limits)};
}

// The path is inserted unescaped, query string included: base "host/" with path "rpc/x" gives
// "host/rest/v1/rpc/x".
std::string rest_url(const SupabaseClient& client, std::string_view path) {
    return fmt::format("{}/rest/v1/{}", trim_trailing_slashes(client.base_url), path);
}

std::string storage_object_url(const SupabaseClient& client, std::string_view object_key) {
    return fmt::format("{}/storage/v1/object/{}/{}", trim_trailing_slashes(client.base_url), kStorageBucket,
                       object_key);
}

Status validate_identifier(std::string_view value, std::string_view field) {
    // The loop below would accept an empty value, which in a query would leave a filter such as
    // "id=eq." with nothing to compare.
    if (value.empty()) return fail(AppError::path_validation(fmt::format("{} must not be empty", field)));
    for (const unsigned char c : value) {
        if (!is_identifier_char(c)) {
            return fail(AppError::path_validation(fmt::format("{} contains unsafe characters", field)));
        }
    }
    return {};
}

std::vector<http::Header> backend_auth_headers(std::string_view publishable_key, std::string_view access_token) {
    return {{"apikey", std::string(publishable_key)}, {"Authorization", fmt::format("Bearer {}", access_token)}};
}

AppError backend_status_error(std::string_view what, const http::Response& response) {
    // An unreadable error body counts as empty.
    const std::string_view body = response.body_error ? std::string_view() : std::string_view(response.body);
    // The body is quoted in full, so the message can be as long as the backend's answer.
    return AppError::network(fmt::format("{} failed: {} - {}", what, http::status_text(response.status), body));
}

AppError http_error_to_app_error(const http::HttpError& error) { return AppError::network(error.describe()); }

Result<std::optional<FileRecord>> fetch_file_record(const SupabaseClient& client, std::string_view publishable_key,
                                                    std::string_view access_token, std::string_view file_id,
                                                    std::string_view org_id) {
    // Both identifiers go into the query string as they are, so these checks must come before the
    // path is composed.
    if (auto ok = validate_identifier(file_id, "file_id"); !ok) return fail(ok.error());
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    const auto path = fmt::format(
        "files?id=eq.{}&org_id=eq.{}&select=id,classification,confidence,reasoning,parsed_md,parsed_json,metadata,"
        "source_path,original_filename",
        file_id, org_id);
    auto request = backend_request("GET", rest_url(client, path), publishable_key, access_token);
    request.headers.push_back({"Accept", "application/json"});
    auto response = send_checked(client, request, "Fetch file record");
    if (!response) return fail(response.error());
    if (auto ok = require_body(*response); !ok) return fail(ok.error());
    const auto rows = parse_row_array(response->body);
    if (!rows) return fail(decode_error(request));
    // Every row is read although only the first is returned, so a malformed second row fails the
    // call as well.
    std::vector<FileRecord> records;
    try {
        for (const auto& row : *rows) records.push_back(FileRecord::read_json(row));
    } catch (const json::ReadError&) {
        return fail(decode_error(request));
    }
    // No matching row is a success with an empty optional; callers can tell it from a failed
    // request.
    if (records.empty()) return std::optional<FileRecord>();
    return std::optional<FileRecord>(std::move(records.front()));
}

Status rehydrate_file(const SupabaseClient& client, std::string_view publishable_key, std::string_view access_token,
                      std::string_view file_id, std::string_view org_id, const FileAnalysis& analysis) {
    if (auto ok = validate_identifier(file_id, "file_id"); !ok) return fail(ok.error());
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    SortedJson body = SortedJson::object();
    body["p_file_id"] = std::string(file_id);
    body["p_org_id"] = std::string(org_id);
    body["p_classification"] = or_null(analysis.classification);
    // JSON has no notation for NaN or infinity, so a confidence that is not finite is sent as
    // null, like an absent one.
    body["p_confidence"] = analysis.confidence && std::isfinite(*analysis.confidence) ? SortedJson(*analysis.confidence)
                                                                                      : SortedJson(nullptr);
    body["p_reasoning"] = or_null(analysis.reasoning);
    body["p_parsed_md"] = or_null(analysis.parsed_md);
    body["p_parsed_json"] = analysis.parsed_json ? sorted(*analysis.parsed_json) : SortedJson(nullptr);
    body["p_metadata"] = analysis.metadata ? sorted(*analysis.metadata) : SortedJson(nullptr);
    auto request = json_post(client, "rpc/rehydrate_file", publishable_key, access_token, body);
    // Asks the backend to leave the changed data out of its answer. The body is not parsed here,
    // so require_body is not needed and the status alone decides success.
    request.headers.push_back({"Prefer", "return=minimal"});
    auto response = send_checked(client, request, "rehydrate_file");
    if (!response) return fail(response.error());
    return {};
}

Result<HashMatches> find_blake3_duplicates_batch(const SupabaseClient& client, std::string_view publishable_key,
                                                 std::string_view access_token, std::string_view org_id,
                                                 const std::vector<std::string>& hashes) {
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    // Nothing to look up means no request, but only after org_id has been checked, so a bad org_id
    // fails even with an empty list.
    if (hashes.empty()) return HashMatches{};
    for (const auto& hash : hashes) {
        for (const unsigned char c : hash) {
            // One character outside 0-9, a-f and A-F rejects the whole batch before anything is
            // sent. Case is kept as given.
            if (!is_hex_digit(c)) return fail(AppError::path_validation("blake3 must be hex string"));
        }
    }
    return batch_lookup(client, publishable_key, access_token, org_id, hashes, "find_blake3_duplicates_batch",
                        "p_blake3_hashes", "blake3");
}

Result<HashMatches> find_perceptual_duplicates_batch(const SupabaseClient& client, std::string_view publishable_key,
                                                     std::string_view access_token, std::string_view org_id,
                                                     const std::vector<std::string>& phashes) {
    if (auto ok = validate_identifier(org_id, "org_id"); !ok) return fail(ok.error());
    if (phashes.empty()) return HashMatches{};
    for (const auto& phash : phashes) {
        // Length and digits must both hold: 16 hex digits pass, while 15 digits, or 16 characters
        // with a "g" among them, fail the whole batch.
        bool ok = phash.size() == 16;
        for (const unsigned char c : phash) ok = ok && is_hex_digit(c);
        if (!ok) return fail(AppError::path_validation("phash must be 16 hex chars"));
    }
    // Results are keyed by the "input_phash" of each row, not by a "phash" key.
    return batch_lookup(client, publishable_key, access_token, org_id, phashes, "find_perceptual_duplicates_batch",
                        "p_phashes", "input_phash");
}

}  // namespace ondrel
