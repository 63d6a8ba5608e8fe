#pragma once
// Metadata and canonical form of paths: stat/lstat/realpath, with the system's error texts.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <string>

#include "base/app_error.hpp"

namespace ondrel {

struct FileMeta {
    bool is_dir = false;   // what the path names is a directory
    bool is_link = false;  // the entry itself is a symbolic link (only from symlink_metadata)
    bool hidden = false;   // no such attribute on Linux; tests inject it
    mode_t mode = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t size = 0;  // bytes, as the status call gave it

    // A plain file: not a directory, link, pipe, socket or device.
    bool is_regular() const { return S_ISREG(mode); }

    // A directory that is not itself a link.
    bool real_directory() const { return is_dir && !is_link; }
};

// Links followed (stat). The error is an Io AppError with the system's text.
Result<FileMeta> metadata(const std::filesystem::path& p);
// The entry itself (lstat).
Result<FileMeta> symlink_metadata(const std::filesystem::path& p);
// The entry `name` of the open directory `dir_fd` itself (fstatat without following a final link).
Result<FileMeta> symlink_metadata_at(int dir_fd, const char* name);
// Metadata readable with links followed.
bool path_exists(const std::filesystem::path& p);
// Any entry at the path, a dangling link included.
bool entry_exists(const std::filesystem::path& p);
// realpath(3): absolute, every link resolved. The error is an Io AppError with the system's text.
Result<std::filesystem::path> canonicalize(const std::filesystem::path& p);

}  // namespace ondrel
