#pragma once
// The `request` arguments of the sidecar commands and their strict readers. Members are visited in
// the byte order of their keys; an array holding the values in field order is read as well.

#include <optional>
#include <string>
#include <vector>

#include "base/json/strict_reader.hpp"

namespace ondrel {

struct FileBankWriteSidecarsRequest {
    std::vector<std::string> file_ids;
    std::string org_id;
    std::optional<std::string> grant_token;
    std::string supabase_url;
    std::string publishable_key;
    std::string auth_token;
};

// The fields shared by the two requests that name one backend file record and one local file.
struct LocalFileRecordRequest {
    std::string file_id;
    std::string local_path;
    std::optional<std::string> grant_token;
    std::string supabase_url;
    std::string publishable_key;
    std::string auth_token;
    std::string org_id;
};

struct RehydrateFileRequest : LocalFileRecordRequest {};
struct IngestSimpleTextFileRequest : LocalFileRecordRequest {};

FileBankWriteSidecarsRequest read_write_sidecars_request(const json::Json& value);
RehydrateFileRequest read_rehydrate_file_request(const json::Json& value);
IngestSimpleTextFileRequest read_ingest_simple_text_file_request(const json::Json& value);

namespace json {
template <>
struct Reader<FileBankWriteSidecarsRequest> {
    static FileBankWriteSidecarsRequest read(const Json& v) { return read_write_sidecars_request(v); }
};
template <>
struct Reader<RehydrateFileRequest> {
    static RehydrateFileRequest read(const Json& v) { return read_rehydrate_file_request(v); }
};
template <>
struct Reader<IngestSimpleTextFileRequest> {
    static IngestSimpleTextFileRequest read(const Json& v) { return read_ingest_simple_text_file_request(v); }
};
}  // namespace json

}  // namespace ondrel
