#pragma once
// The command that opens a granted item with its default application.

#include "commands/command.hpp"

namespace ondrel {

// Opens a granted file with its default application (a folder in the file manager).
Result<Json> open_granted_path(CommandInvocation& call);

}  // namespace ondrel
