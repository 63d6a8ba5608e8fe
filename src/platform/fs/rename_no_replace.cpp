#include "platform/fs/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EINVAL) return err;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        // link() refuses a taken name, so nothing is replaced.
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        if (::unlink(from.c_str()) != 0) {
            const int unlink_err = errno;
            ::unlink(to.c_str());
            return unlink_err;
        }
        return 0;
    }
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace ondrel
