#pragma once
// The `request` arguments of the scan, the content lookup and the upload, with their strict readers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/strict_reader.hpp"

namespace ondrel {

struct FileBankScanRequest {
    std::string path;
    std::optional<std::string> grant_token;
    std::optional<std::uint64_t> chunk_size;
    std::optional<bool> include_subfolders;
};

struct FindExistingFilesByContentRequest {
    std::vector<std::string> files;
    std::string supabase_url;
    std::string publishable_key;
    std::string auth_token;
    std::string org_id;
    std::optional<std::string> grant_token;
};

struct FileBankUploadRequest {
    std::vector<std::string> files;
    std::string supabase_url;
    std::string publishable_key;
    std::string auth_token;
    std::string org_id;
    std::optional<std::string> grant_token;
    std::optional<std::string> cancel_key;
};

namespace json {
template <>
struct Reader<FileBankScanRequest> {
    static FileBankScanRequest read(const Json& v);
};
template <>
struct Reader<FindExistingFilesByContentRequest> {
    static FindExistingFilesByContentRequest read(const Json& v);
};
template <>
struct Reader<FileBankUploadRequest> {
    static FileBankUploadRequest read(const Json& v);
};
}  // namespace json

}  // namespace ondrel
