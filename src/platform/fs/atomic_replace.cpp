/*
 * Replaces a file by writing a sibling under a fresh name and renaming it over the target. The
 * order carries the guarantee: contents are written and flushed, the descriptor is closed, the
 * rename follows, and the folder is flushed last. A caller that writes its own staged file can use
 * the name and commit steps alone.
 */
#include "platform/fs/atomic_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/unique_fd.hpp"
#include "platform/random/uuid.hpp"

namespace ondrel {

namespace {

// A rename is a change to the folder, so it is the folder that must be flushed for the new name to
// survive a crash.
Status sync_folder(const std::filesystem::path& dir) {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    if (::fsync(fd.get()) != 0) return fail(AppError::from_errno(errno));
    return {};
}

}  // namespace

// The same folder keeps the rename within one directory, as rename cannot cross file systems. For
// /a/b.json the result is /a/.b.json.<uuid>.tmp.
std::filesystem::path staging_path_for(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + "." + new_uuid_v4() + ".tmp");
}

Status commit_staged_file(const std::filesystem::path& staged, const std::filesystem::path& target) {
    if (::rename(staged.c_str(), target.c_str()) != 0) return fail(AppError::from_errno(errno));
    // A bare name such as b.json has an empty parent, which open would refuse, so the current
    // folder stands in.
    const auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    return sync_folder(parent);
}

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    const auto staged = staging_path_for(target);
    UniqueFd owner(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    const int fd = owner.get();
    if (fd < 0) return fail(AppError::from_errno(errno));
    // The error is taken by value because close and unlink may overwrite errno.
    const auto abandon = [&](int err) {
        owner.close_now();
        ::unlink(staged.c_str());
        return fail(AppError::from_errno(err));
    };
    // The umask may have narrowed the mode; the file gets exactly the one asked for.
    if (::fchmod(fd, mode) != 0) return abandon(errno);
    // write may accept fewer bytes than offered, so each round resumes after those already taken.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Without this flush a crash after the rename could leave the target's name on incomplete
    // contents.
    if (::fsync(fd) != 0) return abandon(errno);
    // Some file systems report a failed write only at close, so this must be checked before the
    // target is replaced.
    if (const int err = owner.close_now(); err != 0) return abandon(err);
    if (auto s = commit_staged_file(staged, target); !s) {
        ::unlink(staged.c_str());
        return s;
    }
    return {};
}

}  // namespace ondrel
