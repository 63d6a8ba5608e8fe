/*
 * Opens entries relative to a folder descriptor while the kernel enforces the limits, and
 * identifies what was opened. A caller first gets a handle for the base folder, then passes it to
 * one of the openat2 wrappers, which share one retry loop and differ only in their resolve flags.
 * The openers return 0 or an errno value and assign the output descriptor only on success; the
 * identity and path queries return nullopt on failure.
 */
#include "platform/fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/limits.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace ondrel {

int open_directory_handle(const std::filesystem::path& p, UniqueFd& out) {
    if (p.empty()) return ENOENT;
    // O_PATH gives a descriptor that serves as a starting point for lookups but cannot be read, so
    // no read permission on the folder is needed.
    const int fd = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

namespace {

int open_resolved(int dir, const char* rel, int flags, std::uint64_t resolve, UniqueFd& out) {
    // Zeroed so that mode stays 0: openat2 rejects a nonzero mode when the flags create no file.
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = resolve;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dir, rel, &how, sizeof how);
        if (fd >= 0) {
            out = UniqueFd(static_cast<int>(fd));
            return 0;
        }
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
        if (errno != EAGAIN && errno != EINTR) return errno;
    }
}

// openat2 answers ENOENT for an empty path, so "" is turned into "." to mean the folder itself.
// The pointer belongs to the argument and is valid only as long as that path lives.
const char* relative_text(const std::filesystem::path& relative) { return relative.empty() ? "." : relative.c_str(); }

}  // namespace

int open_beneath(int dir, const std::filesystem::path& relative, int flags, UniqueFd& out) {
    return open_resolved(dir, relative_text(relative), flags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, out);
}

int open_beneath_no_links(int dir, const std::filesystem::path& relative, int flags, UniqueFd& out) {
    return open_resolved(dir, relative_text(relative), flags,
                         RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS, out);
}

// RESOLVE_NO_XDEV is what this adds to the link-free variant: it refuses to cross into a mounted
// file system.
int open_entry_in_place(int dir, const char* name, int flags, UniqueFd& out) {
    return open_resolved(dir, name, flags,
                         RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV, out);
}

// Device and inode are kept together because inode numbers repeat across file systems.
std::optional<FileIdentity> identity_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<std::filesystem::path> path_of_opened(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    // readlink adds no terminator and cuts long text silently, so a completely filled buffer is
    // treated as possibly truncated and rejected.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    // One on no path of this process's view (another mount namespace, a pipe), or deleted: the kernel's
    // text then carries a mark that a real name may carry too, so the link count decides.
    struct stat st {};
    if (target.front() != '/' || ::fstat(fd, &st) != 0 || (st.st_nlink == 0 && !S_ISDIR(st.st_mode)))
        return std::nullopt;
    return std::filesystem::path(target);
}

// AT_SYMLINK_NOFOLLOW yields the identity of a link itself, so it differs from that of the file
// the link points to.
std::optional<FileIdentity> entry_identity(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace ondrel
