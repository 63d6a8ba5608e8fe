#include "base/permissions/url_pattern.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

struct UrlCase {
    const char* pattern;
    const char* url;
    bool matches;
};

class UrlMatch : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlMatch, ComparesSchemeHostAndPath) {
    const auto& c = GetParam();
    auto p = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << p.error();
    const auto url = PageUrl::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(p->matches(*url), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlMatch,
    ::testing::Values(UrlCase{"asset://localhost/*", "asset://localhost/home/u/a.html", true},
                      UrlCase{"asset://localhost/*", "ASSET://LocalHost/a.html?x=1#y", true},
                      UrlCase{"asset://localhost", "asset://localhost", true},
                      UrlCase{"asset://localhost", "asset://localhost/", true},
                      UrlCase{"asset://localhost", "asset://localhost/a.html", false},
                      UrlCase{"http://asset.localhost/*", "https://asset.localhost/a", false},
                      UrlCase{"https://asset.localhost/*", "https://asset.localhost.evil.example/a", false},
                      UrlCase{"https://asset.localhost/*", "https://asset.localhost:8443/a", false},
                      UrlCase{"asset://localhost/*", "mailto:someone@example.com", false}));

TEST(UrlPattern, RefusesPatternsThatDoNotCompile) {
    for (const char* bad : {"", "not a url", "asset:", "asset://", "asset://localhost/?q", "asset://local[host]/",
                            "1asset://localhost/"}) {
        EXPECT_FALSE(UrlPattern::compile(bad).has_value()) << bad;
    }
}

TEST(PageUrl, KnowsTheAppsOwnPages) {
    EXPECT_TRUE(PageUrl::parse("ondrel://localhost/index.html")->is_app_page());
    EXPECT_TRUE(PageUrl::parse("ondrel://localhost")->is_app_page());
    EXPECT_TRUE(PageUrl::parse("ONDREL://LOCALHOST/#/settings")->is_app_page());
    EXPECT_FALSE(PageUrl::parse("ondrel://localhost.evil/")->is_app_page());
    EXPECT_FALSE(PageUrl::parse("ondrel:localhost")->is_app_page());
    EXPECT_FALSE(PageUrl::parse("https://localhost/")->is_app_page());
    EXPECT_FALSE(PageUrl::parse("ondrel://localhost/a b").has_value());
    EXPECT_FALSE(PageUrl::parse("").has_value());
}

}  // namespace
}  // namespace ondrel
