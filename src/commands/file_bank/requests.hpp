#pragma once
// The `request` arguments of the content lookup and the upload, with their strict readers (the scan's
// is its service's).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/strict_reader.hpp"
#include "services/file_bank/scan/request.hpp"

namespace ondrel {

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
struct Reader<FindExistingFilesByContentRequest> {
    static FindExistingFilesByContentRequest read(const Json& v);
};
template <>
struct Reader<FileBankUploadRequest> {
    static FileBankUploadRequest read(const Json& v);
};
}  // namespace json

}  // namespace ondrel
