#pragma once
// Rules for the folder a batch of work is confined to (the picked root) and for paths inside it.

#include <expected>
#include <filesystem>
#include <string>

#include "base/app_error.hpp"

namespace ondrel {

// How much is known of a path's entry.
enum class PathKind { File = 0, Directory = 1, Unknown = 2 };

// PathKind from metadata with links followed: a real directory, anything else readable, or unreadable.
PathKind path_kind(const std::filesystem::path& p);

// Refuses "/" and other paths without a name ("C:\" keeps its drive-root message).
Status reject_filesystem_root(const std::filesystem::path& p);
// The caller wraps the message in an error of its own choosing.
std::expected<void, std::string> validate_picked_root(const std::filesystem::path& p);
// Lexically, then with links resolved: inside the picked root, not ".git" at the top, no dot-hidden part.
Status validate_path_in_picked_root(const std::filesystem::path& path, const std::filesystem::path& picked_root);
Status check_protected_or_hidden(const std::filesystem::path& relative, PathKind kind);
// Names only, ".." removing the last kept name; "" when nothing is left.
std::filesystem::path normalize_relative_path(const std::filesystem::path& p);
bool has_dot_hidden_component(const std::filesystem::path& p, PathKind kind);

}  // namespace ondrel
