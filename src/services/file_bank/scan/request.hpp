#pragma once
// The `request` argument of a scan, with its strict reader.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json/strict_reader.hpp"

namespace ondrel {

struct FileBankScanRequest {
    std::string path;
    std::optional<std::string> grant_token;
    std::optional<std::uint64_t> chunk_size;
    std::optional<bool> include_subfolders;
};

namespace json {
template <>
struct Reader<FileBankScanRequest> {
    static FileBankScanRequest read(const Json& v);
};
}  // namespace json

}  // namespace ondrel
