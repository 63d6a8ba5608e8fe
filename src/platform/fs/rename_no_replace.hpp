#pragma once
// Renames that never replace an existing entry.

#include <filesystem>

namespace ondrel {

// Renames without ever replacing an existing entry: EEXIST when `to` is taken. 0 or an errno value.
// File systems without RENAME_NOREPLACE get link+unlink for files and a checked rename for folders.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// The same by folder handles and names in them.
int rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to);

}  // namespace ondrel
