#pragma once
// The first stage of an upload: checks, hashes and the local sidecar summary of one file. Hashing
// reads the file piece by piece and the sending stage streams it again, so a batch never sits in memory.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "commands/file_bank/local_file.hpp"

namespace ondrel {

struct PreparedUpload {
    std::string local_path;
    std::uint64_t size = 0;
    std::string content_hash;
    std::string bytes_hash;  // plain BLAKE3 of the file as prepared; the sending stage checks the file against it
    std::optional<std::string> phash;
    std::string extension;  // lower case, empty when none
    std::string file_name;  // "file" when the path has no usable name
    bool has_sidecar = false;
    std::optional<std::string> sidecar_schema_version;
    std::optional<std::string> sidecar_classification;
    // The hashed object, open until it is sent (or known not to be): the bytes sent are read from it.
    std::shared_ptr<const UniqueFd> file;
};

// The sidecar store is opened on first use; a store that cannot open fails the file with its error.
std::expected<PreparedUpload, LocalFileFailure> prepare_upload_file(App& app, const std::string& local_path,
                                                                    const std::optional<std::string>& grant_token,
                                                                    const CheckedRoots& roots);
// The same with the token's folders opened for this one file.
std::expected<PreparedUpload, LocalFileFailure> prepare_upload_file(App& app, const std::string& local_path,
                                                                    const std::optional<std::string>& grant_token);

}  // namespace ondrel
