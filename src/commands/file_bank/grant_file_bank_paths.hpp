#pragma once
// How the grant command reads the picker's answer.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrel {

// The dialog's answer as paths: nothing when cancelled; picks given as URLs are dropped.
std::vector<std::filesystem::path> collect_picked_paths(const std::optional<std::vector<std::string>>& answer);

}  // namespace ondrel
