#pragma once
// The command dispatcher: exact name match against the command table, then the uniform wrapper as a task.

#include <span>
#include <string_view>

#include "commands/command.hpp"

namespace ondrel {

// The commands this build serves.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

// True when the name is served and its task was started; the answer follows from the task.
bool invoke_handler(App& app, CommandCall call);

// The wrapper: take arguments, run the body, report, answer exactly once. Runs on the calling thread.
void run_command(App& app, const CommandSpec& spec, CommandCall call);

}  // namespace ondrel
