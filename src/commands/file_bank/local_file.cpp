/*
 * Takes a local path from its grant check to its content key. The checks run in order and the
 * first failure ends the work with a message tied to the path. The file is then opened below a
 * held root and compared with the metadata the checks saw, so the bytes hashed belong to the
 * object that was checked. That open file travels with the result, and a picture's perceptual hash
 * is read from it too.
 */
#include "commands/file_bank/local_file.hpp"

#include <sys/stat.h>

#include "base/text/lossy_path.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/regular_file.hpp"
#include "platform/locale/unicode_lower.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "services/file_bank/perceptual_hash_file.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/io_retry.hpp"
#include "services/path_validator/ingest_exclusion.hpp"

namespace ondrel {

namespace {

// What one read attempt yields; `phash` is still empty then and is filled in once the retries have
// ended.
struct Hashes {
    std::uint64_t size = 0;
    std::string content_key;
    std::optional<std::string> phash;
    std::shared_ptr<const UniqueFd> file;
};

// "{path} changed after it was checked"
AppError changed_since_check(const std::filesystem::path& path) {
    return AppError::io(text::path_to_string_lossy(path) + " changed after it was checked");
}

// One attempt of the streamed read, of the object the checks saw (`checked`). The size is taken from the
// opened file first: a file that grows while it is hashed then no longer matches at sending time, which
// fails it there instead of uploading other bytes.
Result<Hashes> stream_content_key(const FsEntry& entry, const FileMeta& checked, const std::string& extension) {
    const auto& path = entry.shown();
    // A pipe, socket or device is never opened: a pipe would hold the read until some writer came.
    if (!checked.is_regular() && !checked.is_dir) {
        return fail(read_failure(path, AppError::file_system(not_regular_file_text(path))));
    }
    auto fd = open_regular_file(entry);
    if (!fd) return fail(read_failure(path, fd.error()));
    struct stat st {};
    // Asks the opened descriptor, not the path, so the answer stays about this object even if the
    // path is replaced meanwhile.
    if (::fstat(fd->get(), &st) != 0) return fail(read_failure(path, AppError::from_errno(errno)));
    // Device and inode together identify a file object. If the path was replaced between check and
    // open, say inode 41 checked and 57 opened, the attempt fails before a byte is hashed.
    if (st.st_dev != checked.dev || st.st_ino != checked.ino)
        return fail(read_failure(path, changed_since_check(path)));
    auto key = compute_content_hash_of_open_file(fd->get(), extension);
    if (!key) return fail(read_failure(path, key.error()));
    return Hashes{static_cast<std::uint64_t>(st.st_size), std::move(*key), std::nullopt,
                  std::make_shared<const UniqueFd>(std::move(*fd))};
}

// Each attempt opens the file afresh but compares it with the same `checked` metadata, so a retry
// cannot settle on a replacement file. The perceptual hash runs outside the retry, on the
// descriptor of the attempt that succeeded.
Result<Hashes> hash_with_retry(App& app, const FsEntry& entry, const FileMeta& checked, const std::string& extension) {
    const FsEnv env(app.clock());
    auto hashed = with_io_retry("read " + text::path_to_string_lossy(entry.shown()), FsOperationConfig{}, env,
                                [&] { return stream_content_key(entry, checked, extension); });
    if (!hashed) return fail(hashed.error());
    // A picture is read once more for its look, within the picture budget; its key never waits for it.
    if (is_phash_extension(extension)) hashed->value.phash = perceptual_hash_of_open_file(hashed->value.file->get());
    return std::move(hashed->value);
}

}  // namespace

CheckedRoots open_granted_roots(App& app, const std::optional<std::string>& grant_token) {
    if (!grant_token) return CheckedRoots(std::vector<HeldRoot>{});
    auto granted = app.get<FileBankGrantRegistry>().roots_for_token(*grant_token);
    return CheckedRoots(granted ? *granted : std::vector<HeldRoot>{});
}

std::expected<HashedLocalFile, LocalFileFailure> hash_checked_local_file(
    App& app, const std::string& local_path, const std::optional<std::string>& grant_token) {
    return hash_checked_local_file(app, local_path, grant_token, open_granted_roots(app, grant_token));
}

std::expected<HashedLocalFile, LocalFileFailure> hash_checked_local_file(App& app, const std::string& local_path,
                                                                         const std::optional<std::string>& grant_token,
                                                                         const CheckedRoots& roots) {
    const auto failure = [&](std::string message) {
        return std::unexpected(LocalFileFailure{local_path, std::move(message)});
    };
    if (!grant_token) return failure(AppError::path_validation("grant_token is required").display());
    const std::filesystem::path path(local_path);
    const auto grant = app.get<FileBankGrantRegistry>().resolve_in_grant(*grant_token, path);
    if (!grant) return failure(grant.error().display());
    // Containment is tested twice: here against the grant as the registry holds it now, and below
    // through `entry_for` against the roots the caller opened, which in a batch may have happened
    // many files earlier. Both must agree before the file is opened.
    if (!ensure_under_any_root(grant->granted_roots, path)) return failure("Path is outside granted access");
    // Must be taken before the read: its device and inode are what `stream_content_key` compares
    // the opened file with.
    const auto meta = metadata(path);
    if (!meta) return failure("Failed to read metadata: " + meta.error().message());
    if (is_excluded_from_ingest(path, grant->picked_root, *meta)) return failure("Path is excluded from KQDW ingest");
    const auto entry = roots.entry_for(path);
    if (!entry) return failure("Path is outside granted access");
    const std::string extension = lower_extension_of(local_path);
    auto hashed = hash_with_retry(app, *entry, *meta, extension);
    if (!hashed) return failure(hashed.error().display());
    return HashedLocalFile{local_path,
                           hashed->size,
                           extension,
                           std::move(hashed->content_key),
                           std::move(hashed->phash),
                           std::move(hashed->file)};
}

std::string lower_extension_of(const std::string& path) {
    // `Scan.PDF` gives `pdf`; a path without an extension gives empty text, so callers need no
    // separate case for it.
    return text::to_lower_unicode(file_extension_of(path).value_or(""));
}

}  // namespace ondrel
