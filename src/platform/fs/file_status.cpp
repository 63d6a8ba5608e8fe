#include "platform/fs/file_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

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
}  // namespace

Result<FileMeta> metadata(const std::filesystem::path& p) {
    struct stat st {};
    if (p.empty()) return fail(AppError::from_errno(ENOENT));
    if (::stat(p.c_str(), &st) != 0) return fail(AppError::from_errno(errno));
    return from_stat(st, false);
}

Result<FileMeta> symlink_metadata(const std::filesystem::path& p) {
    struct stat st {};
    if (p.empty()) return fail(AppError::from_errno(ENOENT));
    if (::lstat(p.c_str(), &st) != 0) return fail(AppError::from_errno(errno));
    return from_stat(st, S_ISLNK(st.st_mode));
}

Result<FileMeta> symlink_metadata_at(int dir_fd, const char* name) {
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(AppError::from_errno(errno));
    return from_stat(st, S_ISLNK(st.st_mode));
}

bool path_exists(const std::filesystem::path& p) { return metadata(p).has_value(); }

bool entry_exists(const std::filesystem::path& p) { return symlink_metadata(p).has_value(); }

Result<std::filesystem::path> canonicalize(const std::filesystem::path& p) {
    if (p.empty()) return fail(AppError::from_errno(ENOENT));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved) return fail(AppError::from_errno(errno));
    return std::filesystem::path(resolved.get());
}

}  // namespace ondrel
