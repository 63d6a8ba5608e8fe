#pragma once
// The organisation's retention setting for local sidecars and the pruning it asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.hpp"
#include "base/time/rfc3339.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel::sidecar {

struct SidecarRetention {
    enum class Kind { Never, Days, Forever } kind = Kind::Never;
    std::uint32_t days = 0;  // 1..4294967295 with Days

    static SidecarRetention never() { return {Kind::Never, 0}; }
    static SidecarRetention forever() { return {Kind::Forever, 0}; }
    static SidecarRetention for_days(std::uint32_t n) { return {Kind::Days, n}; }

    bool caches() const { return kind != Kind::Never; }
    bool operator==(const SidecarRetention&) const = default;
};

// "never", "forever", or a day count of 1 or more followed by "d" (optional "+", no leading zero),
// after trimming Unicode white space. None for anything else.
std::optional<SidecarRetention> parse_retention(std::string_view text);

// `now` less the days of exactly 86400 seconds, clamped at the earliest instant.
time::UtcInstant retention_cutoff(time::UtcInstant now, std::uint32_t days);

// Keys whose `updated_at` parses and lies strictly before the cutoff, in list order.
std::vector<std::string> select_expired_keys(std::vector<EntryTimestamp> snapshot, time::UtcInstant cutoff);

// Removes every expired entry under a Days retention, one at a time; stops at the first failure.
// Never and Forever remove nothing and do not read the store.
Result<std::uint32_t> prune_expired_sidecars(const SidecarStore& store, SidecarRetention retention,
                                             time::UtcInstant now);

}  // namespace ondrel::sidecar
