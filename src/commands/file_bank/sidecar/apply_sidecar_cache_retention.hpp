#pragma once
// The command that applies the organisation's sidecar retention.

#include "commands/command.hpp"

namespace ondrel {

// Records the organisation's retention setting and prunes the local store under the policy in force.
Result<Json> apply_sidecar_cache_retention(CommandInvocation& call);

}  // namespace ondrel
