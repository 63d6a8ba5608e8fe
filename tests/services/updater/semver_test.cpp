/*
 * Checks that versions parse strictly and order by precedence, with build metadata and a leading
 * `v` making no difference to the comparison.
 */
#include "services/updater/semver.hpp"

#include <gtest/gtest.h>

namespace ondrel::updater {
namespace {

TEST(SemVer, OrdersByPrecedence) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",        "1.1.0",         "1.10.0",           "2.0.0"};
    // Each neighbouring pair is compared in both directions. Numeric parts compare as numbers, so
    // `beta.2` comes before `beta.11`, which a text comparison would reverse.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = SemVer::parse(ascending[i]);
        const auto b = SemVer::parse(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_TRUE(*a < *b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_FALSE(*b < *a);
    }
    EXPECT_EQ(compare(*SemVer::parse("1.1.0+build.7"), *SemVer::parse("v1.1.0")), std::strong_ordering::equal);
}

TEST(SemVer, RefusesWhatIsNoVersion) {
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "1.2.3+", "1..3", " 1.2.3"}) {
        EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
    }
    // Build metadata is accepted on input but not printed back, so `+b` is gone here.
    EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b")->to_string(), "1.2.3-rc.1");
}

}  // namespace
}  // namespace ondrel::updater
