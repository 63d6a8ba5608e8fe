#pragma once
// Moving an item into the freedesktop trash.

#include <filesystem>

#include "base/app_error.hpp"

namespace ondrel {

// Moves a file or folder (a link itself, not its target) into the freedesktop trash through GIO.
// Never deletes: when the item cannot be trashed the call fails with GIO's description.
Result<void> trash_item(const std::filesystem::path& p);

}  // namespace ondrel
