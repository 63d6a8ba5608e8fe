#pragma once
// The backend client: one per command, built from the page's backend URL. It holds no credentials;
// the publishable key and the access token come with every request.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/app_error.hpp"
#include "base/json/strict_reader.hpp"
#include "platform/http/client.hpp"

namespace ondrel {

inline constexpr std::string_view kStorageBucket = "files";
inline constexpr std::chrono::seconds kBackendRequestLimit{60};

struct SupabaseClient {
    std::string base_url;                // as received; trailing '/' removed when composing
    std::shared_ptr<http::Client> http;  // shared by the concurrent requests of one command
};

// One row of the table "files" as the client selects it.
struct FileRecord {
    std::string id;
    std::optional<std::string> classification;
    std::optional<double> confidence;
    std::optional<std::string> reasoning;
    std::optional<std::string> parsed_md;
    std::optional<json::Json> parsed_json;
    std::optional<json::Json> metadata;
    std::optional<std::string> source_path;
    std::optional<std::string> original_filename;

    static FileRecord read_json(const json::Json& row);
    bool operator==(const FileRecord&) const = default;
};

// The six analysis values that a rehydration writes; absent ones are sent as null.
struct FileAnalysis {
    std::optional<std::string> classification;
    std::optional<double> confidence;
    std::optional<std::string> reasoning;
    std::optional<std::string> parsed_md;
    std::optional<json::Json> parsed_json;
    std::optional<json::Json> metadata;
};

using HashMatches = std::unordered_map<std::string, std::string>;

// Never fails: a URL that cannot be used makes each later request fail instead.
SupabaseClient create_supabase_client(std::string base_url);

std::string rest_url(const SupabaseClient& client, std::string_view path);
std::string storage_object_url(const SupabaseClient& client, std::string_view object_key);

// Identifiers go unescaped into query strings and object keys; this keeps them from changing a URL.
Status validate_identifier(std::string_view value, std::string_view field);

// The headers every backend request starts with, in order.
std::vector<http::Header> backend_auth_headers(std::string_view publishable_key, std::string_view access_token);

// "{template head}: {status text} - {body}" for a response outside 2xx.
AppError backend_status_error(std::string_view what, const http::Response& response);

AppError http_error_to_app_error(const http::HttpError& error);

Result<std::optional<FileRecord>> fetch_file_record(const SupabaseClient& client, std::string_view publishable_key,
                                                    std::string_view access_token, std::string_view file_id,
                                                    std::string_view org_id);

Status rehydrate_file(const SupabaseClient& client, std::string_view publishable_key, std::string_view access_token,
                      std::string_view file_id, std::string_view org_id, const FileAnalysis& analysis);

Result<HashMatches> find_blake3_duplicates_batch(const SupabaseClient& client, std::string_view publishable_key,
                                                 std::string_view access_token, std::string_view org_id,
                                                 const std::vector<std::string>& hashes);

Result<HashMatches> find_perceptual_duplicates_batch(const SupabaseClient& client, std::string_view publishable_key,
                                                     std::string_view access_token, std::string_view org_id,
                                                     const std::vector<std::string>& phashes);

}  // namespace ondrel
