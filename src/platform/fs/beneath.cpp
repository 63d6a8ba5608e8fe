#include "platform/fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

int open_directory_handle(const std::filesystem::path& p, UniqueFd& out) {
    if (p.empty()) return ENOENT;
    const int fd = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

int open_beneath(int dir, const std::filesystem::path& relative, int flags, UniqueFd& out) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* rel = relative.empty() ? "." : relative.c_str();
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

std::optional<FileIdentity> identity_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> entry_identity(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace ondrel
