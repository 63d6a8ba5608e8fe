/*
 * Gives each PDF run a private folder and clears away folders whose runs died. Ownership is
 * expressed by flock: a RunFolder keeps its descriptor locked for its whole life, and the kernel
 * drops that lock when the process ends, however it ends. Creation and both sweeps work under a
 * second lock on the parent folder, taken before any run folder's lock. A sweep therefore only has
 * to try a folder's lock to learn whether its run is still alive.
 */
#include "services/pdf/execute/run_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "platform/fs/private_files.hpp"
#include "services/pdf/execute/batch.hpp"

namespace ondrel::pdf {

namespace {

constexpr std::string_view kRunFolderPrefix = ".tmp";

// O_NOFOLLOW and O_DIRECTORY make links and plain files fail to open, so the sweep passes over
// them.
UniqueFd open_folder(const std::filesystem::path& p) {
    return UniqueFd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Owner and mode are read from the open descriptor, not from the path, so they describe the very
// folder that gets locked. The mask 07777 includes the set-id and sticky bits, so a folder with
// mode 01700 does not match.
bool is_our_run_folder(const std::filesystem::path& p, int fd) {
    if (!p.filename().string().starts_with(kRunFolderPrefix)) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

}  // namespace

Result<RunFolder> RunFolder::create(const std::filesystem::path& temp_dir) {
    // Our own folder in the shared temporary folder, so no other user can see or swap a run's files.
    const std::filesystem::path parent = temp_dir / kRunFoldersName;
    if (auto ok = ensure_private_dir(parent); !ok) return fail(ok.error());
    // Sweeping and making a folder under the parent's lock: a folder between its making and its own lock
    // is never taken for a leftover by another instance's sweep.
    const UniqueFd parent_lock = open_folder(parent);
    if (!parent_lock.valid() || ::flock(parent_lock.get(), LOCK_EX) != 0) return fail(AppError::from_errno(errno));
    sweep_leftover_run_folders(parent);
    std::string pattern = (parent / (std::string(kRunFolderPrefix) + "XXXXXX")).native();
    // mkdtemp writes the chosen name into pattern, which from here on holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) return fail(AppError::from_errno(errno));
    UniqueFd lock = open_folder(pattern);
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because removing the folder may overwrite it.
        const int err = errno;
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        return fail(AppError::from_errno(err));
    }
    return RunFolder(std::filesystem::path(pattern), std::move(lock));
}

RunFolder::RunFolder(std::filesystem::path p, UniqueFd lock) : path_(std::move(p)), lock_(std::move(lock)) {}

RunFolder::RunFolder(RunFolder&& other) noexcept : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
    // A moved-from path may keep its text; clearing it stops the old object's destructor from
    // deleting the folder the new one owns.
    other.path_.clear();
}

// The folder is removed while lock_ is still held, since members are destroyed after this body. A
// sweep thus cannot claim a folder that is half removed.
RunFolder::~RunFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::size_t sweep_run_folders_at_start(const std::filesystem::path& temp_dir) {
    const std::filesystem::path parent = temp_dir / kRunFoldersName;
    const UniqueFd parent_lock = open_folder(parent);
    if (!parent_lock.valid()) return 0;
    struct stat st {};
    // Nothing here makes the folder private, so a parent with another owner or mode is left
    // untouched.
    if (::fstat(parent_lock.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return 0;
    if (::flock(parent_lock.get(), LOCK_EX | LOCK_NB) != 0) return 0;
    const std::size_t removed = sweep_leftover_run_folders(parent);
    if (removed > 0) spdlog::info("removed {} folder(s) left by PDF edit runs that did not finish", removed);
    return removed;
}

// A read error ends the walk and the count so far is returned. A folder that cannot be fully
// removed is logged and not counted, and the walk goes on with the next.
std::size_t sweep_leftover_run_folders(const std::filesystem::path& parent) {
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        const UniqueFd fd = open_folder(p);
        if (!fd.valid() || !is_our_run_folder(p, fd.get())) continue;
        // A live run holds its folder's lock; a folder nobody holds was left by a run that died.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::error_code gone;
        std::filesystem::remove_all(p, gone);
        if (gone) {
            spdlog::warn("could not remove the leftover PDF edit folder {}: {}", p.string(), gone.message());
        } else {
            ++removed;
        }
    }
    return removed;
}

}  // namespace ondrel::pdf
