#pragma once
// The command that drops the grants of conversations gone from the page.

#include "commands/command.hpp"

namespace ondrel {

// Drops the grant of every conversation the page no longer knows.
Result<Json> revoke_orphaned_file_bank_grants(CommandInvocation& call);

}  // namespace ondrel
