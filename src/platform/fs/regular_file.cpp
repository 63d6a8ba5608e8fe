#include "platform/fs/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace ondrel {

std::string not_regular_file_text(const std::filesystem::path& path) { return path.string() + " is not a regular file"; }

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
    struct stat before{};
    if (::stat(path.c_str(), &before) != 0) return fail(AppError::from_errno(errno));
    // A folder fails as reading one would.
    if (S_ISDIR(before.st_mode)) return fail(AppError::from_errno(EISDIR));
    if (!S_ISREG(before.st_mode)) return fail(AppError::file_system(not_regular_file_text(path)));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0) return fail(AppError::from_errno(errno));
    if (!S_ISREG(opened.st_mode)) return fail(AppError::file_system(not_regular_file_text(path)));
    // Reads of a regular file never wait anyway; the flag only guarded the open.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(AppError::from_errno(errno));
    return fd;
}

}  // namespace ondrel
