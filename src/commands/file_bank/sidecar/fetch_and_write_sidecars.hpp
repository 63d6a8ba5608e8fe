#pragma once
// The command that stores the backend's sidecars of local files.

#include "commands/command.hpp"

namespace ondrel {

inline constexpr const char* kSidecarProgressEvent = "file-bank:sidecar-progress";

// Fetches each file's backend record, checks its local path against the grant and stores its sidecar
// under the local file's content key; one outcome and one progress event per file id.
Result<Json> fetch_and_write_sidecars(CommandInvocation& call);

}  // namespace ondrel
