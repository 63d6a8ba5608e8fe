/*
 * Builds the application handle and sizes its two task pools, the blocking one twice as large.
 */
#include "commands/app.hpp"

#include <algorithm>
#include <thread>

namespace ondrel {

namespace {
// hardware_concurrency may return 0 when the count is unknown; four is the floor.
std::size_t worker_count() { return std::max(4u, std::thread::hardware_concurrency()); }
}  // namespace

App::App(Shell& shell, AppPaths paths, Clock& clock)
    : shell_(shell),
      paths_(std::move(paths)),
      clock_(clock),
      tasks_(worker_count(), "ondrel-task"),
      blocking_(worker_count() * 2, "ondrel-blocking") {}

}  // namespace ondrel
