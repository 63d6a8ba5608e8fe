#pragma once
// The user's own folders as the desktop names them (xdg-user-dirs), in the user's language.

#include <filesystem>
#include <optional>

namespace ondrel {

enum class UserFolder { Desktop, Documents, Download, Music, Pictures, PublicShare, Templates, Videos };

// None when the desktop names no such folder.
std::optional<std::filesystem::path> user_folder(UserFolder folder);
// $XDG_RUNTIME_DIR, when the session has one.
std::optional<std::filesystem::path> runtime_folder();

}  // namespace ondrel
