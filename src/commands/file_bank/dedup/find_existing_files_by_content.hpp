#pragma once
// The command that finds local files the backend already holds.

#include "commands/command.hpp"

namespace ondrel {

// Which local files the organisation's backend already holds, by content. Never fails.
Result<Json> find_existing_files_by_content(CommandInvocation& call);

}  // namespace ondrel
