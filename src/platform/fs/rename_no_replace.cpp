/*
 * Tries the kernel's no-replace rename first and falls back only on EINVAL, the answer of file
 * systems that lack the flag. The fallback gives a non-folder a second hard link and then drops
 * the first name; a folder, which cannot be hard-linked, is renamed after a look at the target
 * name.
 */
#include "platform/fs/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return rename_no_replace_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to) {
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EINVAL) return err;
    struct stat st {};
    if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        // link() refuses a taken name, so nothing is replaced.
        if (::linkat(from_dir, from, to_dir, to, 0) != 0) return errno;
        if (::unlinkat(from_dir, from, 0) != 0) {
            // Saved first, since the unlinkat that takes back the new link may overwrite errno.
            const int unlink_err = errno;
            ::unlinkat(to_dir, to, 0);
            return unlink_err;
        }
        return 0;
    }
    struct stat taken {};
    if (::fstatat(to_dir, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

}  // namespace ondrel
