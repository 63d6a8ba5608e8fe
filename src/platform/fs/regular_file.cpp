/*
 * Opens a file for reading only if it is a regular one. Both overloads open without blocking and
 * pass the descriptor to keep_regular, which checks the opened object and restores blocking mode;
 * on failure the UniqueFd closes it.
 */
#include "platform/fs/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace ondrel {

std::string not_regular_file_text(const std::filesystem::path& path) {
    return path.string() + " is not a regular file";
}

namespace {

// The opened object must be a regular file; the open's O_NONBLOCK is dropped again, reads of a regular
// file never wait anyway.
Status keep_regular(int fd, const std::filesystem::path& shown) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return fail(AppError::from_errno(errno));
    if (S_ISDIR(opened.st_mode)) return fail(AppError::from_errno(EISDIR));
    if (!S_ISREG(opened.st_mode)) return fail(AppError::file_system(not_regular_file_text(shown)));
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, hence the read before it: only O_NONBLOCK is
    // cleared.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(AppError::from_errno(errno));
    return {};
}

}  // namespace

Result<UniqueFd> open_regular_file(const FsEntry& entry) {
    if (!entry.is_anchored()) return open_regular_file(entry.shown());
    UniqueFd fd;
    if (const int err = entry.open(O_RDONLY | O_NONBLOCK | O_NOCTTY, fd); err != 0) {
        // These two codes get their text from fs_error_text; the rest are passed on as errno
        // values.
        if (err == kLeftAnchor || err == kChangedSinceCheck) return fail(AppError::io(fs_error_text(err)));
        return fail(AppError::from_errno(err));
    }
    if (auto ok = keep_regular(fd.get(), entry.shown()); !ok) return fail(ok.error());
    return fd;
}

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
    struct stat before {};
    // Looking before opening matters because opening a device or FIFO can itself have effects. The
    // name may give another object by the time of the open, so keep_regular tests again on the
    // descriptor.
    if (::stat(path.c_str(), &before) != 0) return fail(AppError::from_errno(errno));
    // A folder fails as reading one would.
    if (S_ISDIR(before.st_mode)) return fail(AppError::from_errno(EISDIR));
    if (!S_ISREG(before.st_mode)) return fail(AppError::file_system(not_regular_file_text(path)));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    if (auto ok = keep_regular(fd.get(), path); !ok) return fail(ok.error());
    return fd;
}

}  // namespace ondrel
