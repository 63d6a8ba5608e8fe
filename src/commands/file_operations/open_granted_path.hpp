#pragma once

#include "commands/command.hpp"

namespace ondrel {

// Opens a granted file with its default application (a folder in the file manager).
Result<Json> open_granted_path(CommandInvocation& call);

}  // namespace ondrel
