#pragma once
// Opening a file that must be a regular file: a named pipe would block the reader until some writer
// came, and a device or socket is never ours to read.

#include <filesystem>
#include <string>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

// "{path} is not a regular file"
std::string not_regular_file_text(const std::filesystem::path& path);

// Opens `path` read-only (following links) when it is a regular file. The kind is looked at before the
// open, the open itself never waits (O_NONBLOCK), and the opened object is looked at again, so a file
// swapped for a pipe in between is refused too. A special file fails with FileSystem and the text above;
// a folder, or an OS error, with its Io text.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path);
// The same for an entry: an anchored one is opened below its folder without leaving it (a link that leads
// out fails the open), and only the opened object is looked at.
Result<UniqueFd> open_regular_file(const FsEntry& entry);

}  // namespace ondrel
