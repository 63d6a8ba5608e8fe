#pragma once
// The command that cancels an upload under way.

#include "commands/command.hpp"

namespace ondrel {

// Raises the cancel flag of the upload registered under `cancelKey`; an unknown key changes nothing.
Result<Json> cancel_file_bank_upload(CommandInvocation& call);

}  // namespace ondrel
