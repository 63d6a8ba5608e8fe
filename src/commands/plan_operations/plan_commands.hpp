#pragma once
// The commands that build and run file plans.

#include "commands/command.hpp"

namespace ondrel {

Result<Json> generate_fs_plan(CommandInvocation& call);
Result<WrittenAnswer> execute_fs_plan(CommandInvocation& call);
Result<Json> start_organize_execution(CommandInvocation& call);

}  // namespace ondrel
