#pragma once
// RFC 3339 date-times as UTC instants held in whole seconds and nanoseconds, so that any day
// count can be subtracted without leaving the representable range.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::time {

struct UtcInstant {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::uint32_t nanos = 0;   // 0..999999999; a leap second reads as 1000000000 and more

    auto operator<=>(const UtcInstant&) const = default;
};

UtcInstant from_system_time(std::chrono::system_clock::time_point t);

// "2025-03-04T05:06:07.123456700+00:00": a fraction only when nanoseconds are not zero, with 3, 6
// or 9 digits as the value allows; always "+00:00".
std::string format_rfc3339_utc(UtcInstant t);

// A full date-time with "T" (either case), optional fraction of any length, and "Z" or a numeric
// offset. None when the text is not such a date-time.
std::optional<UtcInstant> parse_rfc3339(std::string_view text);

// `t` less `seconds`, clamped at the lowest value instead of wrapping.
UtcInstant saturating_sub_seconds(UtcInstant t, std::uint64_t seconds);

}  // namespace ondrel::time
