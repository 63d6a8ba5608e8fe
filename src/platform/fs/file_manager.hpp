#pragma once
// Showing an item in the desktop's file manager.

#include <filesystem>

#include "base/app_error.hpp"

namespace ondrel {

// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to show the item
// selected; without a bus or such a service, opens the containing folder with its default application.
// A path whose metadata cannot be read fails with "path doesn't exist".
Result<void> reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace ondrel
