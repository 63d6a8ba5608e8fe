/*
 * Creates the locked file an update is downloaded into and removes such files once no download
 * holds them. Both sides agree through flock: create_staging_file keeps an exclusive lock on the
 * descriptor it hands out, and sweep_stale_staging_files removes a matching file only after taking
 * that lock itself. Each side then compares device and inode, because the name may have come to
 * mean another file since it was opened.
 */
#include "services/updater/staging_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "platform/fs/atomic_replace.hpp"
#include "platform/random/uuid.hpp"

namespace ondrel::updater {

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kUuidLength = 36;

// closedir also closes the descriptor given to fdopendir, so the sweep hands over a duplicate and
// dir_fd stays with its own owner.
struct DirClose {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

Result<OpenedStagingFile> create_staging_file(const std::filesystem::path& target) {
    OpenedStagingFile file{staging_path_for(target), UniqueFd()};
    file.fd = UniqueFd(::open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.fd.valid()) return fail(AppError::from_errno(errno));
    if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::unlink(file.path.c_str());
        // unlink can overwrite errno, so the error reported is the one saved from flock.
        return fail(AppError::from_errno(err));
    }
    // A sweep that ran between the creation and the lock took the name away: this file is no longer it.
    struct stat by_fd {};
    struct stat by_name {};
    if (::fstat(file.fd.get(), &by_fd) != 0 || ::lstat(file.path.c_str(), &by_name) != 0 ||
        by_fd.st_dev != by_name.st_dev || by_fd.st_ino != by_name.st_ino) {
        // No unlink on this path: the name is gone or now belongs to a different file.
        return fail(AppError::io("The update's download file was removed while it was opened"));
    }
    return file;
}

// The length test comes first and keeps the later index and substr calls in range. For a program
// named "ondrel", head is 1 + 6 + 1 = 8, so a match has 8 + 36 + 4 = 48 characters, the second dot
// at index 7 and the uuid at 8 to 43.
bool is_staging_file_name(std::string_view name, std::string_view program_name) {
    const std::size_t head = 1 + program_name.size() + 1;
    if (name.size() != head + kUuidLength + kSuffix.size() || !name.starts_with('.') ||
        name.substr(1, program_name.size()) != program_name || name[head - 1] != '.' || !name.ends_with(kSuffix)) {
        return false;
    }
    return is_uuid_text(name.substr(head, kUuidLength));
}

std::size_t sweep_stale_staging_files(const std::filesystem::path& target) {
    // A bare file name has an empty parent path, which open would refuse, so the current folder
    // stands in.
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::string program_name = target.filename().string();
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return 0;
    const UniqueFd dir_owner(dir_fd);
    // The listing reads its own descriptor of the folder; removals go through the one checked here.
    std::unique_ptr<DIR, DirClose> listing(::fdopendir(::dup(dir_fd)));
    if (!listing) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (!is_staging_file_name(name, program_name)) continue;
        // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO of that name
        // from stalling the sweep before the regular-file test.
        const UniqueFd file(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid()) continue;
        struct stat st {};
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a download is using it
        struct stat now {};
        // Removed only while the name still gives the file that was found unlocked.
        if (::fstatat(dir_fd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino) {
            continue;
        }
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    if (removed > 0) spdlog::info("removed {} unfinished update download(s)", removed);
    return removed;
}

}  // namespace ondrel::updater
