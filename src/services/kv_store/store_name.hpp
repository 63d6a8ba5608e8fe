#pragma once
// Names of the page's store files: plain file names inside the app data folder, nothing else.

#include <string_view>

#include "base/app_error.hpp"

namespace ondrel::kv_store {

// Refuses empty names, "." and "..", separators, absolute paths, hidden names (our staging files
// are hidden), control characters and names longer than 255 bytes.
Status check_store_name(std::string_view name);

}  // namespace ondrel::kv_store
