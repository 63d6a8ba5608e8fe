#pragma once
// Every retry, poll and wait goes through a Clock so tests can run them without real time passing.

#include <atomic>
#include <chrono>

namespace ondrel {

class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual SteadyTime now() const = 0;
    virtual WallTime wall_now() const = 0;
    // Sleeps for `d`, or less when `cancel` becomes true; returns false when cancelled.
    virtual bool sleep_for(std::chrono::milliseconds d, const std::atomic<bool>* cancel = nullptr) = 0;
};

class SystemClock final : public Clock {
public:
    SteadyTime now() const override { return std::chrono::steady_clock::now(); }
    WallTime wall_now() const override { return std::chrono::system_clock::now(); }
    bool sleep_for(std::chrono::milliseconds d, const std::atomic<bool>* cancel = nullptr) override;

    static SystemClock& instance();
};

}  // namespace ondrel
