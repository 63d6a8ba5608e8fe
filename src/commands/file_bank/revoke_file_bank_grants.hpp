#pragma once

#include "lib/command.hpp"

namespace ondrel {

Result<Json> revoke_file_bank_grants(CommandInvocation& call);

}  // namespace ondrel
