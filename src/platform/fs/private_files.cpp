/*
 * Creates folders and files that must not take over something already there. Folders are made
 * first and then checked, so new and existing ones pass the same tests; both file writers share
 * write_new and differ only in the mode.
 */
#include "platform/fs/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/unique_fd.hpp"

namespace ondrel {

Status ensure_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec) return fail(AppError::io(os_error_text(ec.value())));
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::from_errno(errno));
    struct stat st {};
    // lstat, not stat: a link to a folder is seen as a link and refused with ENOTDIR.
    if (::lstat(dir.c_str(), &st) != 0) return fail(AppError::from_errno(errno));
    if (!S_ISDIR(st.st_mode)) return fail(AppError::io(os_error_text(ENOTDIR)));
    if (st.st_uid != ::geteuid()) return fail(AppError::io(os_error_text(EPERM)));
    // An existing folder with mode 0755 has 055 left under the mask and is set to 0700; one
    // already at 0700 needs no call.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(AppError::from_errno(errno));
    return {};
}

namespace {

Status write_new(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    UniqueFd owner(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    const int fd = owner.get();
    if (fd < 0) return fail(AppError::from_errno(errno));
    size_t written = 0;
    while (written < bytes.size()) {
        // One write may take fewer bytes than asked, so each turn continues after those already
        // written.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        written += static_cast<size_t>(n);
    }
    // Closed by hand because some file systems report a failed write only at close, and a
    // destructor could not return it.
    if (const int err = owner.close_now(); err != 0) return fail(AppError::from_errno(err));
    return {};
}

}  // namespace

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_new(path, bytes, 0600);
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    return write_new(path, bytes, 0666);
}

}  // namespace ondrel
