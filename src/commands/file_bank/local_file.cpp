#include "commands/file_bank/local_file.hpp"

#include "lib/text/unicode_lower.hpp"
#include "platform/fs/file_status.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/io_retry.hpp"
#include "services/path_validator/ingest_exclusion.hpp"

namespace ondrel {

std::expected<CheckedLocalFile, LocalFileFailure> read_checked_local_file(App& app, const std::string& local_path,
                                                                         const std::optional<std::string>& grant_token) {
    const auto failure = [&](std::string message) {
        return std::unexpected(LocalFileFailure{local_path, std::move(message)});
    };
    if (!grant_token) return failure(AppError::path_validation("grant_token is required").display());
    const std::filesystem::path path(local_path);
    const auto grant = app.get<FileBankGrantRegistry>().resolve_in_grant(*grant_token, path);
    if (!grant) return failure(grant.error().display());
    if (!ensure_under_any_root(grant->granted_paths, path)) return failure("Path is outside granted access");
    const auto meta = metadata(path);
    if (!meta) return failure("Failed to read metadata: " + meta.error().message());
    if (is_excluded_from_ingest(path, grant->picked_root, *meta)) return failure("Path is excluded from KQDW ingest");
    const FsEnv env(app.clock());
    auto bytes = read_with_retry(path, FsOperationConfig{}, env);
    if (!bytes) return failure(bytes.error().display());
    return CheckedLocalFile{local_path, std::move(*bytes)};
}

std::string lower_extension_of(const std::string& path) {
    return text::to_lower_unicode(file_extension_of(path).value_or(""));
}

}  // namespace ondrel
