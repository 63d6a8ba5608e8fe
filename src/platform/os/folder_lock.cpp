/*
 * Makes the folder, opens the lock file in it and takes an flock on that descriptor, which the
 * returned FolderLock then owns. A failure at any step returns an error instead. The lock belongs
 * to the open file, so it holds only while that descriptor stays open.
 */
#include "platform/os/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace ondrel {

Result<FolderLock> lock_data_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(AppError::io("Cannot make the data folder " + folder.string() + ": " + ec.message()));
    // Close-on-exec: a restart's new program takes the lock again, and no child of ours keeps it.
    UniqueFd fd(::open((folder / kFolderLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        return fail(AppError::io("Cannot open the lock of the data folder " + folder.string() + ": " +
                                 std::generic_category().message(errno)));
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; only a call interrupted
    // by a signal is tried again.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            return fail(AppError::io("Ondrel is already running with the data folder " + folder.string() +
                                     "; close it before starting another"));
        }
        return fail(AppError::io("Cannot lock the data folder " + folder.string() + ": " +
                                 std::generic_category().message(errno)));
    }
    return FolderLock(std::move(fd));
}

}  // namespace ondrel
