#include "platform/fs/file_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/fs/entry_status.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/resolution_memo.hpp"

namespace ondrel {

namespace {
FileMeta from_stat(const struct stat& st, bool is_link) {
    FileMeta m;
    m.is_dir = S_ISDIR(st.st_mode);
    m.is_link = is_link;
    m.mode = st.st_mode;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return m;
}

Result<FileMeta> read_metadata(const std::filesystem::path& p, bool follow) {
    struct stat st {};
    if (p.empty()) return fail(AppError::from_errno(ENOENT));
    if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return fail(AppError::from_errno(errno));
    return from_stat(st, !follow && S_ISLNK(st.st_mode));
}

Result<std::filesystem::path> read_canonical(const std::filesystem::path& p) {
    if (p.empty()) return fail(AppError::from_errno(ENOENT));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved) return fail(AppError::from_errno(errno));
    return std::filesystem::path(resolved.get());
}

}  // namespace

Result<FileMeta> metadata(const std::filesystem::path& p) {
    if (auto* memo = ResolutionMemo::current()) return memo->meta(true, p, [&] { return read_metadata(p, true); });
    return read_metadata(p, true);
}

Result<FileMeta> symlink_metadata(const std::filesystem::path& p) {
    if (auto* memo = ResolutionMemo::current()) return memo->meta(false, p, [&] { return read_metadata(p, false); });
    return read_metadata(p, false);
}

Result<FileMeta> symlink_metadata_at(int dir_fd, const char* name) {
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(AppError::from_errno(errno));
    return from_stat(st, S_ISLNK(st.st_mode));
}

int symlink_status(const char* p, FileMeta& out) {
    struct stat st {};
    if (*p == '\0') return ENOENT;
    if (::lstat(p, &st) != 0) return errno;
    out = from_stat(st, S_ISLNK(st.st_mode));
    return 0;
}

bool path_exists(const std::filesystem::path& p) { return metadata(p).has_value(); }

bool entry_exists(const std::filesystem::path& p) { return symlink_metadata(p).has_value(); }

// realpath of a name in a folder whose canonical form is known: the folder's form and the name, when the
// name is an entry that is no link (realpath would find the same), and realpath's own ENOENT when the
// folder holds no such entry; otherwise realpath itself. The entry's status comes from the memo.
Result<std::filesystem::path> canonical_from_known_parent(ResolutionMemo& memo, const std::filesystem::path& p) {
    const auto name = pathc::file_name(p);
    const auto up = pathc::parent(p);
    // A trailing separator makes lstat follow a link: leave such texts to realpath.
    if (name && up && !up->empty() && !p.native().ends_with('/') && *name != "." && *name != "..") {
        if (const auto* base = memo.known_canonical(*up); base && base->has_value()) {
            const auto entry = memo.meta(false, p, [&] { return read_metadata(p, false); });
            if (entry && !entry->is_link) return pathc::join(**base, *name);
            if (!entry && entry.error() == AppError::from_errno(ENOENT)) return fail(entry.error());
        }
    }
    return read_canonical(p);
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& p) {
    if (auto* memo = ResolutionMemo::current()) {
        return memo->canonical(p, [&] { return canonical_from_known_parent(*memo, p); });
    }
    return read_canonical(p);
}

}  // namespace ondrel
