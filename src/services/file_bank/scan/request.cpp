/*
 * Reads a scan request from JSON: record_object is given the four known keys, then the fields are
 * read in the order the struct declares its members, because the result is built by position.
 */
#include "services/file_bank/scan/request.hpp"

#include <array>
#include <string_view>

#include "base/json/record_reader.hpp"

namespace ondrel::json {

FileBankScanRequest Reader<FileBankScanRequest>::read(const Json& v) {
    static constexpr std::array<std::string_view, 4> kKeys = {"path", "grantToken", "chunkSize", "includeSubfolders"};
    const Json o = record_object(v, "FileBankScanRequest", kKeys);
    return {field<std::string>(o, "path"), field<std::optional<std::string>>(o, "grantToken"),
            field<std::optional<std::uint64_t>>(o, "chunkSize"), field<std::optional<bool>>(o, "includeSubfolders")};
}

}  // namespace ondrel::json
