/*
 * Converts between system clock times, RFC 3339 text and UTC instants. Calendar dates pass through
 * a day count from 1970-01-01, with one helper for each direction, and the time of day is added to
 * or split from that count. Seconds may be negative while nanoseconds count forward, so divisions
 * of instants round down. The parser checks every field before the calendar arithmetic, which
 * relies on valid months and days.
 */
#include "base/time/rfc3339.hpp"

#include <limits>

#include <fmt/format.h>

namespace ondrel::time {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so a leap day falls at its end; January and February belong
    // to the year before.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down and keeps yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01: that date has era 4 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil, through the same eras and March years. Day 0 gives doe 135080,
// yoe 369, doy 306 and mp 10, hence 1970-01-01.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365; otherwise they would add up and push late
    // days into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1..12, since it indexes the table.
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division rounds toward zero, so a negative inexact quotient needs one less: -1 by 86400
    // gives -1, which leaves second 86399 of the day before.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, unsigned& out) {
    // `pos` moves only when all `n` digits are read.
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned>(c - '0');
    }
    pos += n;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

UtcInstant from_system_time(std::chrono::system_clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    const std::int64_t secs = floor_div(ns, 1'000'000'000);
    // One nanosecond before 1970 becomes second -1 with 999999999 nanoseconds.
    return {secs, static_cast<std::uint32_t>(ns - secs * 1'000'000'000)};
}

std::string format_rfc3339_utc(UtcInstant t) {
    const std::int64_t days = floor_div(t.seconds, 86400);
    const std::int64_t sod = t.seconds - days * 86400;
    const Civil c = civil_from_days(days);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, sod / 3600,
                                  (sod / 60) % 60, sod % 60);
    if (t.nanos != 0) {
        // Picks the shortest of the three widths that loses nothing; zero padding keeps the place
        // value, so 5'000'000 prints as ".005".
        if (t.nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", t.nanos / 1'000'000);
        } else if (t.nanos % 1000 == 0) {
            out += fmt::format(".{:06}", t.nanos / 1000);
        } else {
            out += fmt::format(".{:09}", t.nanos);
        }
    }
    out += "+00:00";
    return out;
}

std::optional<UtcInstant> parse_rfc3339(std::string_view s) {
    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(s, pos, 4, year) || !expect(s, pos, '-') || !digits(s, pos, 2, month) || !expect(s, pos, '-') ||
        !digits(s, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't')) return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, hour) || !expect(s, pos, ':') || !digits(s, pos, 2, minute) || !expect(s, pos, ':') ||
        !digits(s, pos, 2, second)) {
        return std::nullopt;
    }
    // The month is tested first because days_in_month uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;

    std::uint32_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the ninth are read but dropped, without rounding.
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".5" has one digit, so 5 is multiplied by ten
        // eight times to 500'000'000.
        for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    }

    std::int64_t offset = 0;
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        const bool negative = s[pos] == '-';
        ++pos;
        unsigned oh = 0, om = 0;
        if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = (negative ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    // A leap second counts as the last second of its minute carried past one billion nanoseconds.
    if (second == 60) {
        second = 59;
        nanos += 1'000'000'000;
    }
    // The text holds local time, so the offset is subtracted: 12:00:00+02:00 is 10:00:00 UTC.
    const std::int64_t secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return UtcInstant{secs, nanos};
}

UtcInstant saturating_sub_seconds(UtcInstant t, std::uint64_t seconds) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Unsigned subtraction gives the distance down to the lowest value without signed overflow;
    // for second 0 it is 2^63.
    const std::uint64_t room = static_cast<std::uint64_t>(t.seconds) - static_cast<std::uint64_t>(kMin);
    if (seconds >= room) return {kMin, 0};
    return {t.seconds - static_cast<std::int64_t>(seconds), t.nanos};
}

}  // namespace ondrel::time
