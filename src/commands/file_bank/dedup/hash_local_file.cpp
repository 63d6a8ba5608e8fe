#include "commands/file_bank/dedup/hash_local_file.hpp"

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"

namespace ondrel {

std::expected<HashedFile, LocalFileFailure> hash_local_file(App& app, const std::string& local_path,
                                                            const std::optional<std::string>& grant_token) {
    auto file = read_checked_local_file(app, local_path, grant_token);
    if (!file) return std::unexpected(std::move(file.error()));
    const std::string extension = lower_extension_of(local_path);
    HashedFile hashed{local_path, compute_content_hash(file->bytes, extension), std::nullopt};
    if (is_phash_extension(extension)) hashed.phash = compute_perceptual_hash(file->bytes);
    return hashed;
}

}  // namespace ondrel
