#pragma once

#include <filesystem>

namespace ondrel {

// Copies one regular file to a destination that must not exist yet (O_EXCL, no link followed); keeps the
// source's permission bits and times. A partial destination is removed on failure. 0 or an errno value.
int copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);
// The same from an open source to the name `to` in the folder `to_dir`.
int copy_file_exclusive_at(int from_fd, int to_dir, const char* to);

}  // namespace ondrel
