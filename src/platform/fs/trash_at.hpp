#pragma once
// Trashing an entry named by its folder handle, into a trash of the freedesktop layout (the item under
// files/, where it came from under info/): the home trash ($XDG_DATA_HOME/Trash) or its file system's own. The item is moved by one
// rename from the opened folder, so what reaches the trash is the entry of that folder and never what a
// path names after a swap.

#include <filesystem>
#include <optional>

#include "base/app_error.hpp"

namespace ondrel {

// Moves `name` of the folder `dir` into the home trash; `original` is the absolute path recorded for a
// restore. nullopt when the item is on another file system than the home trash (it could only be copied
// there). Never deletes and never replaces anything.
std::optional<Result<void>> trash_entry_at(int dir, const char* name, const std::filesystem::path& original);

// Moves `name` of the folder `dir` into the trash of the top folder of its file system (the freedesktop
// top-directory trash: `.Trash/$uid` when `.Trash` is a sticky folder, else `.Trash-$uid`), with its
// `.trashinfo` naming `original` relative to that top folder. The top folder is found from the handle and
// every trash folder is opened without following a link; a trash folder that is a link, another user's,
// writable by others or on another file system refuses the delete, and nothing moves.
Result<void> trash_entry_in_top_folder(int dir, const char* name, const std::filesystem::path& original);

// The home trash folder (`XDG_DATA_HOME`/Trash, as the desktop's own trash uses it).
std::filesystem::path home_trash_folder();

}  // namespace ondrel
