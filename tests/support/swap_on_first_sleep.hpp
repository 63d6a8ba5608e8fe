#pragma once
// A clock whose time moves only by sleeping, and whose first sleep runs a swap: the exclusive-access wait
// of a file held open is where a test exchanges a checked folder for a link.

#include <functional>
#include <utility>

#include "platform/runtime/clock.hpp"

namespace ondrel::testing {

class SwapOnFirstSleep final : public Clock {
public:
    std::function<void()> swap;
    SteadyTime now() const override { return steady_; }
    WallTime wall_now() const override { return std::chrono::system_clock::time_point{}; }
    bool sleep_for(std::chrono::milliseconds d, const std::atomic<bool>*) override {
        steady_ += d;
        if (swap) std::exchange(swap, nullptr)();
        return true;
    }

private:
    SteadyTime steady_{std::chrono::hours(1)};
};

}  // namespace ondrel::testing
