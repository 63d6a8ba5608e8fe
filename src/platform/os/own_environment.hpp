#pragma once
// Variables this program sets for itself and the processes WebKit starts for it. They are its own
// choices for this machine: the programs it starts for the user do not get them, and a restart of the
// program chooses them again rather than taking them as given.

#include <string>
#include <vector>

namespace ondrel {

// Sets `name` to `value` for this process and the processes it starts later. Call before any thread
// starts: setenv is not safe beside a reader on another thread.
void set_own_variable(const std::string& name, const std::string& value);

// The names set through set_own_variable.
const std::vector<std::string>& own_variable_names();

// This process's environment ("NAME=value" each) without its own variables.
std::vector<std::string> environment_without_own_variables();

}  // namespace ondrel
