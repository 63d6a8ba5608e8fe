/*
 * Keeps the manifests in a map in memory, backed by one JSON file per content, with the documents
 * in a cache folder beside them. open_sidecar_store fills the map from disk; later lookups use the
 * map, and the disk is read only to fetch a document. Writing and removing hold the content's key
 * lock throughout and take the map's mutex briefly inside it. The methods are const yet change
 * state, because map, locks and clock sit behind shared_, which the copies of a store have in
 * common.
 */
#include "services/sidecar_store/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "base/time/rfc3339.hpp"
#include "platform/fs/unique_fd.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/cache.hpp"
#include "services/sidecar_store/envelope.hpp"
#include "services/sidecar_store/paths.hpp"

namespace ondrel::sidecar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "services::sidecar_store";

// Closes the folder stream on every way out of list_names. Null, from a failed opendir, is
// accepted.
class Dir {
public:
    explicit Dir(DIR* d) : d_(d) {}
    ~Dir() {
        if (d_ != nullptr) ::closedir(d_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return d_; }

private:
    DIR* d_;
};

// The whole file, or the system's error text.
Result<std::string> read_whole_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(AppError::file_system(os_error_text(errno)));
    // Owns the descriptor from here on, so the early returns close it too.
    UniqueFd guard(fd);
    std::string out;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal can interrupt a read before any byte arrives; that calls for a retry and is
            // no failure.
            if (errno == EINTR) continue;
            return fail(AppError::file_system(os_error_text(errno)));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Creates missing parents with default rights and the folder itself for its owner alone. A folder
// that already exists is accepted.
Status make_private_dir(const fs::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return fail(AppError::io(os_error_text(ec.value())));
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::io(os_error_text(errno)));
    // EEXIST above also covers a plain file of that name. is_directory then answers false without
    // an error code, hence ENOTDIR.
    if (!fs::is_directory(dir, ec)) return fail(AppError::io(os_error_text(ec ? ec.value() : ENOTDIR)));
    return {};
}

// The names in one folder, one level.
Result<std::vector<std::string>> list_names(const fs::path& dir) {
    Dir d(::opendir(dir.c_str()));
    if (d.get() == nullptr) return fail(AppError::io(os_error_text(errno)));
    std::vector<std::string> names;
    while (true) {
        // readdir returns null both at the end and on an error; errno tells them apart only if it
        // was cleared before the call.
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (e == nullptr) {
            if (errno != 0) return fail(AppError::io(os_error_text(errno)));
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return names;
}

// Succeeds only once the bytes are flushed and the descriptor is closed without an error, because
// the caller then renames the file over the finished manifest.
Status write_file_synced(const fs::path& path, std::string_view bytes) {
    // O_TRUNC clears what an earlier attempt left, since the temporary's name is the same for each
    // write of one content. O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(AppError::file_system(os_error_text(errno)));
    UniqueFd guard(fd);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::file_system(os_error_text(errno)));
        }
        // A write may take fewer bytes than offered; the next round goes on from there.
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(AppError::file_system(os_error_text(errno)));
    // Closed by hand and not left to the guard, so an error reported at closing is not lost.
    if (const int err = guard.close_now(); err != 0) return fail(AppError::file_system(os_error_text(err)));
    return {};
}

// Flushes the folder so that the rename in it lasts through a crash. Errors are ignored, as the
// new manifest is already in place by then.
void sync_dir(const fs::path& dir) {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::string content_key_extension(const fs::path& path) { return file_extension_of(path).value_or(""); }

Result<std::string> hash_file(const FsEntry& file) {
    const fs::path& path = file.shown();
    // Read piece by piece: eight presence checks at a time must not hold eight whole files.
    if (!file.is_anchored()) {
        auto key = compute_content_hash_of_file(path, content_key_extension(path));
        if (!key) return fail(AppError::file_system(key.error().message()));
        return key;
    }
    // Opened below the folder it was checked in: a link that leads out of it fails the open.
    UniqueFd opened;
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, and O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    if (const int err = file.open(O_RDONLY | O_NONBLOCK | O_NOCTTY, opened); err != 0) {
        return fail(AppError::file_system(fs_error_text(err)));
    }
    auto key = compute_content_hash_of_open_file(opened.get(), content_key_extension(path));
    if (!key) return fail(AppError::file_system(key.error().message()));
    return key;
}

Result<SidecarStore> open_sidecar_store(const fs::path& root, Clock& clock) {
    // The root comes first: left to the subfolders, it would be made as a parent, with default
    // rights.
    for (const fs::path& dir : {root, root / kManifestsFolder, root / kCacheFolder}) {
        if (auto ok = make_private_dir(dir); !ok) return fail(ok.error());
    }
    SidecarStore store;
    store.manifests_dir_ = root / kManifestsFolder;
    store.cache_dir_ = root / kCacheFolder;
    store.shared_ = std::make_shared<SidecarStore::Shared>();
    // Keeps the address only, so the clock must outlive the store and its copies.
    store.shared_->clock = &clock;

    auto names = list_names(store.manifests_dir_);
    if (!names) return fail(names.error());
    for (const auto& name : *names) {
        // A failed unlink is ignored: the leading dot keeps the file from being read as a manifest
        // below, and the next open tries again.
        if (is_stale_temp_manifest_name(name)) ::unlink((store.manifests_dir_ / name).c_str());
    }

    names = list_names(store.manifests_dir_);
    if (!names) return fail(names.error());
    for (const auto& name : *names) {
        if (!is_manifest_file_name(name)) continue;
        const fs::path file = store.manifests_dir_ / name;
        // One damaged manifest must not take the whole store (and with it every scan and upload) down.
        auto bytes = read_whole_file(file);
        if (!bytes) {
            log_warn(kLogTarget, fmt::format("skipped unreadable manifest {}: {}", text::path_to_string_lossy(file),
                                             bytes.error().message()));
            continue;
        }
        auto entry = parse_manifest_entry(*bytes);
        if (!entry) {
            log_warn(kLogTarget, fmt::format("skipped manifest {}: manifest parse: {}",
                                             text::path_to_string_lossy(file), entry.error()));
            continue;
        }
        // Copied out first, because the call below moves the whole entry, content hash included.
        std::string key = entry->content_hash;
        store.shared_->entries.insert_or_assign(std::move(key), std::move(*entry));
    }
    return store;
}

bool SidecarStore::has_sidecar(std::string_view key) const {
    const std::string store_key = normalize_store_key(key);
    std::shared_lock lock(shared_->entries_mutex);
    const auto it = shared_->entries.find(store_key);
    // Answers from the flags in the map without looking for the documents on disk; one document
    // alone is not enough.
    return it != shared_->entries.end() && it->second.has_json && it->second.has_md;
}

std::optional<ManifestEntry> SidecarStore::entry(std::string_view key) const {
    const std::string store_key = normalize_store_key(key);
    std::shared_lock lock(shared_->entries_mutex);
    const auto it = shared_->entries.find(store_key);
    if (it == shared_->entries.end()) return std::nullopt;
    // Returned as a copy, so the caller can use it after the lock is gone.
    return it->second;
}

std::size_t SidecarStore::entry_count() const {
    std::shared_lock lock(shared_->entries_mutex);
    return shared_->entries.size();
}

bool SidecarStore::holds_key_lock(std::string_view key) const { return shared_->key_locks.contains(key); }

// The caller must hold the content's key lock: the temporary's name depends on the key alone, so
// two writers at once would fill the same file. The rename replaces the old manifest in one step,
// and a reader finds either the old text or the new one.
Status SidecarStore::write_manifest_file(const std::string& store_key, const ManifestEntry& entry) const {
    const fs::path final_path = manifests_dir_ / manifest_file_name(store_key);
    const fs::path temp_path = manifests_dir_ / temp_manifest_file_name(store_key);
    if (auto ok = write_file_synced(temp_path, serialize_manifest_entry(entry)); !ok) return ok;
    // A temporary left behind by a failure here is swept at the next open.
    if (::rename(temp_path.c_str(), final_path.c_str()) != 0) return fail(AppError::file_system(os_error_text(errno)));
    sync_dir(manifests_dir_);
    return {};
}

Result<ManifestEntry> SidecarStore::write_sidecar_entry(const FsEntry& local_file, std::string_view bot_json,
                                                        std::string_view bot_md) const {
    // Hashed before locking, since the hash is what names the lock.
    auto hashed = hash_file(local_file);
    if (!hashed) return fail(hashed.error());
    const std::string content_key = *hashed;
    const std::string store_key = normalize_store_key(content_key);

    KeyLockGuard key_lock(shared_->key_locks, store_key);
    const SidecarSummary summary = parse_sidecar_summary(bot_json);
    // The documents go first and the manifest last, so a failure in between leaves no new manifest
    // that claims documents which were not written.
    if (auto ok = sidecar_cache_write(cache_dir_, sidecar_json_key(store_key), bot_json, *shared_->clock); !ok) {
        return fail(ok.error());
    }
    if (auto ok = sidecar_cache_write(cache_dir_, sidecar_md_key(store_key), bot_md, *shared_->clock); !ok) {
        return fail(ok.error());
    }
    const std::string now = time::format_rfc3339_utc(time::from_system_time(shared_->clock->wall_now()));
    // entry() takes the map's mutex itself, so it must not be called with that mutex held. The key
    // lock keeps other writers of this content away until the new entry is in the map.
    const std::optional<ManifestEntry> previous = entry(store_key);

    ManifestEntry next;
    next.content_hash = content_key;
    next.classification = summary.classification;
    next.schema_version = summary.schema_version;
    // Clamped, because the manifest field is signed: 9223372036854775808 is stored as
    // 9223372036854775807.
    next.envelope_version = summary.version > static_cast<std::uint64_t>(INT64_MAX)
                                ? INT64_MAX
                                : static_cast<std::int64_t>(summary.version);
    next.has_json = true;
    next.has_md = true;
    // A rewrite keeps the first creation time. The update time moves on, which restarts the
    // retention period.
    next.created_at = previous ? previous->created_at : now;
    next.updated_at = now;

    if (auto ok = write_manifest_file(store_key, next); !ok) return fail(ok.error());
    {
        // Reached only after the manifest is on disk, so a failed write leaves the map as it was.
        // The mutex covers just this step, and lookups do not wait for file work.
        std::unique_lock lock(shared_->entries_mutex);
        shared_->entries.insert_or_assign(store_key, next);
    }
    return next;
}

Status SidecarStore::remove_sidecar_entry(std::string_view content_key) const {
    const std::string store_key = normalize_store_key(content_key);
    KeyLockGuard key_lock(shared_->key_locks, store_key);
    // The documents go first: if this fails, map entry and manifest remain and a later call can
    // try again.
    if (auto ok = sidecar_cache_remove_entries(cache_dir_, store_key, *shared_->clock); !ok) return ok;
    {
        std::unique_lock lock(shared_->entries_mutex);
        shared_->entries.erase(store_key);
    }
    const fs::path manifest = manifests_dir_ / manifest_file_name(store_key);
    // A manifest that is already gone counts as removed.
    if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) return fail(AppError::file_system(os_error_text(errno)));
    return {};
}

std::vector<EntryTimestamp> SidecarStore::snapshot_entry_timestamps() const {
    // One shared lock covers the whole copy. Pruning can then remove entries while it walks the
    // list, without touching a map it is iterating.
    std::shared_lock lock(shared_->entries_mutex);
    std::vector<EntryTimestamp> out;
    out.reserve(shared_->entries.size());
    for (const auto& [key, e] : shared_->entries) out.emplace_back(e.content_hash, e.updated_at);
    return out;
}

// Has three outcomes: an error when the cache read fails, an empty optional when the document is
// absent, or its text.
Result<std::optional<std::string>> SidecarStore::read_document(std::string_view content_key, bool markdown) const {
    const std::string store_key = normalize_store_key(content_key);
    const auto found = entry(store_key);
    // The flag for the requested document decides, so the cache is not read for one the manifest
    // does not record.
    if (!found || !(markdown ? found->has_md : found->has_json)) return std::optional<std::string>();
    auto bytes = sidecar_cache_read(cache_dir_, markdown ? sidecar_md_key(store_key) : sidecar_json_key(store_key));
    if (!bytes) return fail(bytes.error());
    // The manifest can record a document that the cache does not return; that counts as absent and
    // not as an error.
    if (!*bytes) return std::optional<std::string>();
    return std::optional<std::string>(text::utf8_lossy(**bytes));
}

Result<std::optional<std::string>> SidecarStore::read_sidecar_markdown(std::string_view content_key) const {
    return read_document(content_key, true);
}

Result<std::optional<std::string>> SidecarStore::read_sidecar_json(std::string_view content_key) const {
    return read_document(content_key, false);
}

}  // namespace ondrel::sidecar
