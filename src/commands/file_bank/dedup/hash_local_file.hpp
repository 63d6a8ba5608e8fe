#pragma once
// Checks and hashes one file of a content lookup.

#include <expected>
#include <optional>
#include <string>

#include "commands/file_bank/local_file.hpp"

namespace ondrel {

struct HashedFile {
    std::string local_path;
    std::string blake3;
    std::optional<std::string> phash;
};

std::expected<HashedFile, LocalFileFailure> hash_local_file(App& app, const std::string& local_path,
                                                            const std::optional<std::string>& grant_token,
                                                            const CheckedRoots& roots);

}  // namespace ondrel
