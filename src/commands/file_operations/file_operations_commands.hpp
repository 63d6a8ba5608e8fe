#pragma once
// The commands that hand a granted item to the desktop.

#include "commands/command.hpp"

namespace ondrel {

// Opens a granted file with its default application (a folder in the file manager).
Result<Json> open_granted_path(CommandInvocation& call);
// Shows a granted item selected in the file manager.
Result<Json> reveal_granted_path(CommandInvocation& call);

}  // namespace ondrel
