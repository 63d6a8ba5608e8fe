#pragma once
// Resolution below an opened folder that never leaves it: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS (Linux 5.6 and later). A link that points outside, an absolute link or a ".."
// above the folder fails with EXDEV instead of being followed.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/fs/unique_fd.hpp"

namespace ondrel {

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Opens a folder by path as a handle for resolutions below it (O_PATH, links in the path followed: the
// caller has checked that path). 0 or an errno value.
int open_directory_handle(const std::filesystem::path& p, UniqueFd& out);

// `relative` below `dir` ("" or "." is `dir` itself); `flags` as for openat (O_CLOEXEC is added).
// 0 or an errno value: EXDEV when the resolution would leave `dir`.
int open_beneath(int dir, const std::filesystem::path& relative, int flags, UniqueFd& out);
// The same, with no link followed at all (RESOLVE_NO_SYMLINKS as well): ELOOP when one is met on the way.
// For walks that list folders themselves and never follow a link.
int open_beneath_no_links(int dir, const std::filesystem::path& relative, int flags, UniqueFd& out);

// The entry `name` of `dir` itself (one name, no separator): ELOOP when it is a link, EXDEV when another
// file system is mounted on it.
int open_entry_in_place(int dir, const char* name, int flags, UniqueFd& out);

std::optional<FileIdentity> identity_of(int fd);
// Where the opened object is now, as the kernel names it (this process's own view of the descriptor);
// none when that cannot be read, or when the object has been deleted.
std::optional<std::filesystem::path> path_of_opened(int fd);
// The entry `name` of `dir` itself, a link not followed.
std::optional<FileIdentity> entry_identity(int dir, const char* name);

}  // namespace ondrel
