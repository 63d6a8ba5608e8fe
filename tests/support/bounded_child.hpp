#pragma once
// Runs a piece of work in a forked child with a bound on its time, so that a crash or a hang of the code
// under test is seen as such instead of ending or stalling the test program.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/clock.hpp"

namespace ondrel::testing {

struct ChildOutcome {
    std::string report;         // everything the child wrote to its report descriptor
    bool timed_out = false;     // killed when the bound passed
    std::optional<int> signal;  // the signal that ended it, if one did
    int exit_code = 0;
};

// `work` runs in the child and writes its findings to the descriptor it is handed; the child then exits
// with 0 without running the parent's exit handlers. The bound is measured on `clock` (checked at least
// every 100 ms of real waiting).
ChildOutcome run_in_bounded_child(const std::function<void(int report)>& work, std::chrono::milliseconds bound,
                                  const Clock& clock = SystemClock::instance());

// Writes `line` and a newline to `fd`.
void report_line(int fd, const std::string& line);

}  // namespace ondrel::testing
