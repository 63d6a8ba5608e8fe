/*
 * Runs the shared grant checks and hashing read on one file and keeps what a content lookup needs;
 * the size, extension and open file are dropped on return.
 */
#include "commands/file_bank/dedup/hash_local_file.hpp"

namespace ondrel {

std::expected<HashedFile, LocalFileFailure> hash_local_file(App& app, const std::string& local_path,
                                                            const std::optional<std::string>& grant_token,
                                                            const CheckedRoots& roots) {
    auto file = hash_checked_local_file(app, local_path, grant_token, roots);
    if (!file) return std::unexpected(std::move(file.error()));
    return HashedFile{local_path, std::move(file->content_key), std::move(file->phash)};
}

}  // namespace ondrel
