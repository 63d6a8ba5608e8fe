#pragma once
// The command that sends a stored sidecar back to its backend record.

#include "commands/command.hpp"

namespace ondrel {

// Sends the stored sidecar of a local file, found by the file's content, to its backend record.
Result<Json> rehydrate_file_from_sidecar(CommandInvocation& call);

}  // namespace ondrel
