#pragma once
// The hidden files an update is downloaded into, beside the program it replaces:
// ".<program name>.<uuid>.tmp". The download holds an exclusive lock on its file for as long as the file
// is in use, so a file of that name nobody holds a lock on was left by a download that was killed.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/app_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel::updater {

// A new staging file beside `target`, created exclusively (never through a link) and locked.
struct OpenedStagingFile {
    std::filesystem::path path;
    UniqueFd fd;
};
Result<OpenedStagingFile> create_staging_file(const std::filesystem::path& target);

// Whether `name` is a staging file name for a program named `program_name`.
bool is_staging_file_name(std::string_view name, std::string_view program_name);

// Removes the unlocked staging files of `target` (regular files only); returns how many went.
std::size_t sweep_stale_staging_files(const std::filesystem::path& target);

}  // namespace ondrel::updater
