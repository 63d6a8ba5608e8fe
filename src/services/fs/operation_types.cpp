/*
 * Writes an operation's result as one JSON object, and gives the waiting loops their pauses and
 * elapsed times from one clock, so waits and timeouts are measured on the same scale. Durations
 * for messages get a short text form.
 */
#include "services/fs/operation_types.hpp"

#include <fmt/format.h>

#include "base/json/self_written.hpp"

namespace ondrel {

void FsOperationResult::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"success\":";
    json::append_bool(out, success);
    out += ",\"retryCount\":";
    json::append_unsigned(out, retry_count);
    out += ",\"durationMs\":";
    json::append_unsigned(out, duration_ms);
    out += ",\"isNetworkPath\":";
    json::append_bool(out, is_network_path);
    out += ",\"verificationUncertain\":";
    json::append_bool(out, verification_uncertain);
    out += ",\"message\":";
    json::append_string_or_null(out, message, ensure_ascii);
    out += '}';
}

bool FsEnv::sleep_ms(std::uint64_t ms) const {
    note_pause();
    return clock_->sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(ms)), cancel_);
}

std::uint64_t FsEnv::elapsed_ms(Clock::SteadyTime since) const {
    const auto d = clock_->now() - since;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    // A negative difference would turn into a huge unsigned number and trip every timeout, so it
    // counts as zero.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string duration_notation(std::uint64_t ms) {
    if (ms < 1000) return fmt::format("{}ms", ms);
    // Padding keeps the leading zeros: 1050 gives "050", trimmed to "05" and written "1.05s".
    std::string frac = fmt::format("{:03}", ms % 1000);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (frac.empty()) return fmt::format("{}s", ms / 1000);
    return fmt::format("{}.{}s", ms / 1000, frac);
}

}  // namespace ondrel
