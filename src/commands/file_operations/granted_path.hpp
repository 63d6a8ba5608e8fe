#pragma once
// A page's path resolved against the conversation's grant, links resolved and inside the picked root.

#include <filesystem>
#include <string>

#include "services/app_error.hpp"
#include "services/fs/grant_registry.hpp"

namespace ondrel {

Result<std::filesystem::path> resolve_granted_path(const FileBankGrantRegistry& registry, const std::string& token,
                                                   const std::filesystem::path& path);

}  // namespace ondrel
