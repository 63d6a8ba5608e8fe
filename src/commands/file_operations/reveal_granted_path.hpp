#pragma once
// The command that shows a granted item in the file manager.

#include "commands/command.hpp"

namespace ondrel {

// Shows a granted item selected in the file manager.
Result<Json> reveal_granted_path(CommandInvocation& call);

}  // namespace ondrel
