#pragma once
// The command that uploads granted files to the backend's storage.

#include "commands/command.hpp"

namespace ondrel {

// Uploads a batch of granted files, deduplicated against the backend and within the batch.
Result<Json> upload_files_to_storage(CommandInvocation& call);

}  // namespace ondrel
