#pragma once
// The command that drops a conversation's grants.

#include "commands/command.hpp"

namespace ondrel {

Result<Json> revoke_file_bank_grants(CommandInvocation& call);

}  // namespace ondrel
