#pragma once
// Turns a path sent as text into its resolved form: the canonical path of an existing item, or the
// canonical folder of a new one with its name appended. Roots are refused before and after.

#include <filesystem>

#include "base/app_error.hpp"

namespace ondrel {

Result<std::filesystem::path> validate_path(const std::filesystem::path& path);

}  // namespace ondrel
