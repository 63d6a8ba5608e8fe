#pragma once
// The command that triggers the backend's orchestrator.

#include "commands/command.hpp"

namespace ondrel {

// Triggers the backend's orchestrator function; its base address comes from the environment.
Result<Json> invoke_orchestrator(CommandInvocation& call);

}  // namespace ondrel
