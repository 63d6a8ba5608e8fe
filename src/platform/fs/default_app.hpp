#pragma once
// Handing a file to the desktop: its default application, or the file manager.

#include <filesystem>

#include "base/app_error.hpp"

namespace ondrel {

// Opens the file with the default application for its type. Error texts are the desktop's own.
Result<void> open_with_default_app(const std::filesystem::path& path);

}  // namespace ondrel
