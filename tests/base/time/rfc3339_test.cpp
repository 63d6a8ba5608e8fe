/*
 * Pins how RFC 3339 texts become instants and how instants are printed and moved. parse_rfc3339
 * gives an optional UtcInstant of whole seconds since 1970 plus nanoseconds; the tests compare
 * such instants, print them with format_rfc3339_utc or shift them with saturating_sub_seconds.
 */
#include <gtest/gtest.h>

#include "base/time/rfc3339.hpp"

namespace ondrel::time {
namespace {

TEST(Rfc3339, FormatsUtcWithTheShortestWholeFraction) {
    const UtcInstant base = *parse_rfc3339("2025-03-04T05:06:07Z");
    // A fraction is printed with none, three, six or nine digits: 123456700 does not fit in six,
    // so it gets all nine, and 1 gets eight leading zeros.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "2025-03-04T05:06:07+00:00"},
        {123000000, "2025-03-04T05:06:07.123+00:00"},
        {123456000, "2025-03-04T05:06:07.123456+00:00"},
        {123456700, "2025-03-04T05:06:07.123456700+00:00"},
        {1, "2025-03-04T05:06:07.000000001+00:00"},
    };
    for (const auto& [nanos, text] : cases) EXPECT_EQ(format_rfc3339_utc({base.seconds, nanos}), text);
    EXPECT_EQ(format_rfc3339_utc({0, 0}), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(format_rfc3339_utc({-1, 0}), "1969-12-31T23:59:59+00:00");
}

TEST(Rfc3339, ParsesOffsetsAsInstants) {
    // The offset is subtracted to reach UTC: 10:00 at +02:00 is 08:00Z, and 00:30 at -01:00 is
    // 01:30Z.
    EXPECT_EQ(parse_rfc3339("2025-01-01T10:00:00+02:00"), parse_rfc3339("2025-01-01T08:00:00Z"));
    EXPECT_EQ(parse_rfc3339("2025-01-01T00:30:00-01:00"), parse_rfc3339("2025-01-01T01:30:00z"));
    EXPECT_EQ(parse_rfc3339("2024-02-29t12:00:00.5+00:00")->nanos, 500000000u);
    EXPECT_EQ(parse_rfc3339("2024-02-29T12:00:00.1234567891Z")->nanos, 123456789u);
    EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:01Z")->seconds, 1);
    // A leap second sorts after the last ordinary second of its minute.
    EXPECT_LT(*parse_rfc3339("2016-12-31T23:59:59.999Z"), *parse_rfc3339("2016-12-31T23:59:60Z"));
    EXPECT_LT(*parse_rfc3339("2016-12-31T23:59:60Z"), *parse_rfc3339("2017-01-01T00:00:00Z"));
}

TEST(Rfc3339, RefusesWhatIsNotADateTime) {
    // 2025 is no leap year, so its 29 February is refused, while 2024-02-29 parses in the test
    // above.
    for (const char* text :
         {"", "not a time", "2025-01-01", "2025-01-01T00:00:00", "2025-13-01T00:00:00Z", "2025-02-29T00:00:00Z",
          "2025-01-01T24:00:00Z", "2025-01-01T00:00:00.Z", "2025-01-01 00:00:00Z", "2025-01-01T00:00:00+0200",
          "2025-01-01T00:00:00Z ", " 2025-01-01T00:00:00Z", "+2025-01-01T00:00:00Z"}) {
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
    }
}

TEST(Rfc3339, SubtractionSaturates) {
    const UtcInstant now{1'700'000'000, 5};
    EXPECT_EQ(saturating_sub_seconds(now, 86400), (UtcInstant{1'700'000'000 - 86400, 5}));
    // Taking 2^64 - 1 from 1'700'000'000 would pass below the int64 range, so the result stops at
    // the minimum instead of wrapping round to a late date.
    const UtcInstant far = saturating_sub_seconds(now, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(far.seconds, std::numeric_limits<std::int64_t>::min());
    EXPECT_LT(far, *parse_rfc3339("0000-01-01T00:00:00Z"));
}

}  // namespace
}  // namespace ondrel::time
