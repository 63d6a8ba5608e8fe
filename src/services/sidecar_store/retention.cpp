/*
 * Parses the retention setting and removes the sidecars it no longer allows. Pruning turns the day
 * count into a cutoff instant, picks the expired keys from a snapshot of the store and removes
 * them one by one.
 */
#include "services/sidecar_store/retention.hpp"

#include <limits>

#include "base/text/unicode_space.hpp"

namespace ondrel::sidecar {

std::optional<SidecarRetention> parse_retention(std::string_view text) {
    const std::string_view t = text::trim_unicode(text);
    if (t.empty()) return std::nullopt;
    if (t == "never") return SidecarRetention::never();
    if (t == "forever") return SidecarRetention::forever();
    if (!t.ends_with('d')) return std::nullopt;
    std::string_view number = t.substr(0, t.size() - 1);
    if (number.empty() || number.front() == '0') return std::nullopt;
    if (number.front() == '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the value stays far below the 64-bit limit however long the
        // text is: 4294967295d passes and 4294967296d does not.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    // Reached with +0d, which passes the test for a leading zero because of its sign.
    if (value == 0) return std::nullopt;
    return SidecarRetention::for_days(static_cast<std::uint32_t>(value));
}

time::UtcInstant retention_cutoff(time::UtcInstant now, std::uint32_t days) {
    // Widened before multiplying: 50000 days are 4320000000 seconds, more than 32 bits hold.
    return time::saturating_sub_seconds(now, static_cast<std::uint64_t>(days) * 86400u);
}

std::vector<std::string> select_expired_keys(std::vector<EntryTimestamp> snapshot, time::UtcInstant cutoff) {
    std::vector<std::string> expired;
    for (auto& [key, updated_at] : snapshot) {
        const auto instant = time::parse_rfc3339(updated_at);
        // An entry whose timestamp cannot be parsed is kept, as is one dated exactly at the
        // cutoff.
        if (instant && *instant < cutoff) expired.push_back(std::move(key));
    }
    return expired;
}

Result<std::uint32_t> prune_expired_sidecars(const SidecarStore& store, SidecarRetention retention,
                                             time::UtcInstant now) {
    if (retention.kind != SidecarRetention::Kind::Days) return 0u;
    const auto expired = select_expired_keys(store.snapshot_entry_timestamps(), retention_cutoff(now, retention.days));
    std::uint32_t pruned = 0;
    for (const auto& key : expired) {
        // Entries removed before a failure stay removed, but their count is not returned.
        if (auto ok = store.remove_sidecar_entry(key); !ok) return fail(ok.error());
        if (pruned < std::numeric_limits<std::uint32_t>::max()) ++pruned;
    }
    return pruned;
}

}  // namespace ondrel::sidecar
