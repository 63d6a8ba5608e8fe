/*
 * Keeps a steady and a wall time that move only when a test or the code under test calls in, under
 * one mutex so that threads can share the clock.
 */
#pragma once
// A clock whose sleeps return at once, advance its time and are recorded for assertions.

#include <mutex>
#include <vector>

#include "platform/runtime/clock.hpp"

namespace ondrel::testing {

class FakeClock final : public Clock {
public:
    SteadyTime now() const override {
        std::lock_guard lock(mutex_);
        return steady_;
    }
    WallTime wall_now() const override {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    bool sleep_for(std::chrono::milliseconds d, const std::atomic<bool>* cancel = nullptr) override {
        std::lock_guard lock(mutex_);
        pauses_.push_back(d);
        steady_ += d;
        wall_ += d;
        // The flag is read after the time has moved, so a cancelled sleep is still recorded and
        // counted in full.
        return cancel == nullptr || !cancel->load();
    }
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        steady_ += d;
        wall_ += d;
    }
    // Steady time stays put, as when someone sets the system's clock.
    void set_wall(WallTime t) {
        std::lock_guard lock(mutex_);
        wall_ = t;
    }
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }

private:
    mutable std::mutex mutex_;
    SteadyTime steady_{std::chrono::hours(1000)};
    WallTime wall_{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace ondrel::testing
