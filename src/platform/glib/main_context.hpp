#pragma once
// Work that must run on the main loop (launching applications, toolkit calls), called from a worker.

#include <functional>

namespace ondrel {

// Runs `fn` on the default main context and waits for it. Called on the main thread, runs it at once.
void run_on_main_context(const std::function<void()>& fn);

}  // namespace ondrel
