#pragma once
// `ondrel --headless`: JSON lines in, answers and events out, the same route as the main window.

#include <chrono>

#include "app/bridge.hpp"
#include "platform/shell/headless/headless_shell.hpp"

namespace ondrel {

// Reads lines from `input` until its end, then waits (bounded by `drain`) for running work. Returns the
// exit code.
int run_headless(const Bridge& bridge, HeadlessShell& shell, int input, std::chrono::milliseconds drain);

}  // namespace ondrel
