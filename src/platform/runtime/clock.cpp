/*
 * Sleeps in real time, in one stretch or, when given a cancel flag, in slices measured against a
 * fixed steady-clock deadline.
 */
#include "platform/runtime/clock.hpp"

#include <algorithm>
#include <thread>

namespace ondrel {

bool SystemClock::sleep_for(std::chrono::milliseconds d, const std::atomic<bool>* cancel) {
    if (cancel == nullptr) {
        std::this_thread::sleep_for(d);
        return true;
    }
    // Poll the flag in short slices so a cancel is seen promptly.
    const auto end = std::chrono::steady_clock::now() + d;
    // The flag is read before the deadline, so one already set gives false even for a zero wait.
    while (!cancel->load()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
    return false;
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace ondrel
