#include "services/fs/operation_types.hpp"

#include <fmt/format.h>

#include "base/json/reserved.hpp"

namespace ondrel {

nlohmann::ordered_json FsOperationResult::to_json() const {
    nlohmann::ordered_json j = json::reserved_object(6);
    json::add_new_member(j, "success", success);
    json::add_new_member(j, "retryCount", retry_count);
    json::add_new_member(j, "durationMs", duration_ms);
    json::add_new_member(j, "isNetworkPath", is_network_path);
    json::add_new_member(j, "verificationUncertain", verification_uncertain);
    json::add_new_member(j, "message", message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr));
    return j;
}

bool FsEnv::sleep_ms(std::uint64_t ms) const {
    return clock_->sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(ms)), cancel_);
}

std::uint64_t FsEnv::elapsed_ms(Clock::SteadyTime since) const {
    const auto d = clock_->now() - since;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string duration_notation(std::uint64_t ms) {
    if (ms < 1000) return fmt::format("{}ms", ms);
    std::string frac = fmt::format("{:03}", ms % 1000);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (frac.empty()) return fmt::format("{}s", ms / 1000);
    return fmt::format("{}.{}s", ms / 1000, frac);
}

}  // namespace ondrel
