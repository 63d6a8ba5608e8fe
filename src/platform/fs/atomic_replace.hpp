#pragma once
// Files of our own that are replaced whole: a reader sees the old or the new content, never a mix,
// and a crash leaves the old file in place.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "base/app_error.hpp"

namespace ondrel {

// Writes `bytes` to a new hidden file beside `target` (mode `mode`, never following a link),
// flushes it to disk, renames it over `target` and flushes the folder. On failure nothing of the
// attempt is left and `target` is untouched.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Renames the finished file `staged` (already flushed, in the same folder) over `target` and flushes
// the folder.
Status commit_staged_file(const std::filesystem::path& staged, const std::filesystem::path& target);

// A fresh name for a staging file beside `target`: ".<name>.<random>.tmp".
std::filesystem::path staging_path_for(const std::filesystem::path& target);

}  // namespace ondrel
