#pragma once
// The command that grants picked files or a folder to a conversation.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.hpp"

namespace ondrel {

// Shows the folder picker or the multi-file picker and grants the picks to the conversation.
Result<Json> grant_file_bank_paths(CommandInvocation& call);

// The dialog's answer as paths: nothing when cancelled; picks given as URLs are dropped.
std::vector<std::filesystem::path> collect_picked_paths(const std::optional<std::vector<std::string>>& answer);

}  // namespace ondrel
