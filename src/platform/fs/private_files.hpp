#pragma once
// Folders and files of our own in shared places (the temporary folder): private to this user.

#include <filesystem>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

// Creates `dir` (and missing parents) with mode 0700, or checks that the existing one is a real
// folder owned by this user; group and other access are removed from it.
Status ensure_private_dir(const std::filesystem::path& dir);

// Writes a new file with mode 0600; never follows a link and never replaces an existing file.
Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes);

// The same for a file the user keeps: its mode is 0666 less the umask, as any program's new file.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ondrel
