#pragma once
// A page's path resolved against the conversation's grant, links resolved and inside the picked root.

#include <expected>
#include <filesystem>
#include <string>

#include "base/app_error.hpp"
#include "services/fs/grant_registry.hpp"

namespace ondrel {

Result<std::filesystem::path> resolve_granted_path(const FileBankGrantRegistry& registry, const std::string& token,
                                                   const std::filesystem::path& path);

// A resolved path confirmed on the object itself before another program is handed it: the item is opened
// below the token's granted folder that holds it, no link followed out of it, and the opened object's own
// path must still be `resolved` (no link in it, nothing swapped). Another program cannot take our handle,
// so it gets this path, checked on the object it names. The error is an errno value, kLeftAnchor
// (outside the opened folders) or kChangedSinceCheck; fs_error_text words them.
std::expected<std::filesystem::path, int> confirm_granted_object(const FileBankGrantRegistry& registry,
                                                                 const std::string& token,
                                                                 const std::filesystem::path& resolved);

}  // namespace ondrel
