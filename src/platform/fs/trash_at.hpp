#pragma once
// Trashing an entry named by its folder handle, into the home trash of the freedesktop layout
// ($XDG_DATA_HOME/Trash: the item under files/, where it came from under info/). The item is moved by one
// rename from the opened folder, so what reaches the trash is the entry of that folder and never what a
// path names after a swap.

#include <filesystem>
#include <optional>

#include "services/app_error.hpp"

namespace ondrel {

// Moves `name` of the folder `dir` into the home trash; `original` is the absolute path recorded for a
// restore. nullopt when the item is on another file system than the home trash (it could only be copied
// there): the caller then uses the desktop trash by path. Never deletes and never replaces anything.
std::optional<Result<void>> trash_entry_at(int dir, const char* name, const std::filesystem::path& original);

// The home trash folder (`XDG_DATA_HOME`/Trash, as the desktop's own trash uses it).
std::filesystem::path home_trash_folder();

}  // namespace ondrel
