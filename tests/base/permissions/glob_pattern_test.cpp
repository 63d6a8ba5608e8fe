#include "base/permissions/glob_pattern.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

struct GlobCase {
    const char* pattern;
    const char* subject;
    bool matches;
};

class GlobMatch : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesWholeSubject) {
    const auto& c = GetParam();
    auto p = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << p.error();
    EXPECT_EQ(p->matches(c.subject), c.matches) << c.pattern << " vs " << c.subject;
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobMatch,
                         ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                                           GlobCase{"main", "main2", false}, GlobCase{"main", "", false},
                                           GlobCase{"pdf-export-*", "pdf-export-", true},
                                           GlobCase{"pdf-export-*", "pdf-export-123", true},
                                           GlobCase{"pdf-export-*", "pdf-exports", false}, GlobCase{"*", "", true},
                                           GlobCase{"a*b*c", "aXbYbZc", true}, GlobCase{"a*b*c", "aXbYbZ", false},
                                           GlobCase{"*/*", "x/y/z", true}, GlobCase{"**", "anything", true}));

TEST(GlobPattern, RefusesWhatItCannotMean) {
    for (const char* bad : {"", "pdf-[export", "a?b", "a{b,c}", "a\\*", "tab\there"}) {
        EXPECT_FALSE(GlobPattern::compile(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace ondrel
