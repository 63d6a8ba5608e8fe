#pragma once
// What every verified file operation shares: its settings, its result record and its environment
// (the clock for every wait, and the system calls).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/fs/fs_system.hpp"
#include "platform/runtime/clock.hpp"

namespace ondrel {

// Plain settings; every caller builds them with these defaults (organise execution sets strict access).
struct FsOperationConfig {
    std::uint64_t retry_initial_delay_ms = 100;
    std::uint64_t retry_max_delay_ms = 2000;
    std::uint32_t retry_max_attempts = 3;  // repeats: at most 4 calls
    std::uint64_t verification_timeout_ms = 5000;
    std::uint64_t verification_delay_ms = 100;
    std::uint32_t verification_attempts = 5;
    std::uint64_t exclusive_access_timeout_ms = 5000;
    std::uint64_t exclusive_access_poll_ms = 200;
    bool verification_enabled = true;
    bool detect_network_paths = true;
    bool strict_exclusive_access = false;
};

struct FsOperationResult {
    bool success = false;
    std::uint32_t retry_count = 0;
    std::uint64_t duration_ms = 0;
    bool is_network_path = false;
    bool verification_uncertain = false;
    std::optional<std::string> message;

    // {"success","retryCount","durationMs","isNetworkPath","verificationUncertain","message"}
    void append_json(std::string& out, bool ensure_ascii) const;
    bool operator==(const FsOperationResult&) const = default;
};

// Where an operation waits and which system calls it makes. Commands pass `FsEnv(app.clock())`.
class FsEnv {
public:
    explicit FsEnv(Clock& clock, FsSystem& system = default_fs_system(), const std::atomic<bool>* cancel = nullptr)
        : clock_(&clock), system_(&system), cancel_(cancel) {}

    Clock& clock() const { return *clock_; }
    FsSystem& sys() const { return *system_; }
    // A wait cut short by the flag returns early; the loop around it then ends at its limit.
    bool sleep_ms(std::uint64_t ms) const;
    std::uint64_t elapsed_ms(Clock::SteadyTime since) const;

private:
    Clock* clock_;
    FsSystem* system_;
    const std::atomic<bool>* cancel_;
};

// "100ms" below one second, "1.6s" / "2s" / "1.25s" from one second up.
std::string duration_notation(std::uint64_t ms);

}  // namespace ondrel
