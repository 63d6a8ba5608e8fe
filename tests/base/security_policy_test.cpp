#include <gtest/gtest.h>

#include "base/security_policy.hpp"

namespace ondrel {
namespace {

TEST(SecurityPolicy, ConfiguredDirectivesCoverTheNineDirectives) {
    const auto d = configured_csp_directives();
    EXPECT_EQ(d.size(), 9u);
    EXPECT_EQ(d.at("base-uri"), "'self'");
    EXPECT_EQ(d.at("default-src"), "'self' ondrel: asset:");
    EXPECT_EQ(d.at("font-src"), "'self' asset: ondrel: data:");
    EXPECT_EQ(d.at("frame-ancestors"), "'none'");
    EXPECT_EQ(d.at("object-src"), "'none'");
    EXPECT_EQ(d.at("script-src"), "'self'");
    EXPECT_EQ(d.at("style-src"), "'self' 'unsafe-inline'");
    EXPECT_TRUE(d.at("img-src").starts_with("'self' asset: ondrel: blob: data:"));
    // Remote origins only: the page's own origin is never a connect source.
    EXPECT_EQ(d.at("connect-src").find("'self'"), std::string::npos);
    for (const auto& word : {"https://", "wss://"}) EXPECT_NE(d.at("connect-src").find(word), std::string::npos);
}

TEST(SecurityPolicy, ScriptSourcesGainSelfAndThePageHashes) {
    const std::map<std::string, std::string> directives{{"script-src", "'unsafe-eval'"}, {"object-src", "'none'"}};
    EXPECT_EQ(content_security_policy(directives, {"'sha256-a'", "'sha256-b'"}),
              "object-src 'none'; script-src 'self' 'unsafe-eval' 'sha256-a' 'sha256-b'");
    EXPECT_EQ(content_security_policy({{"script-src", "'self'"}}, {}), "script-src 'self'");
    EXPECT_EQ(content_security_policy({}, {"'sha256-x'"}), "script-src 'self' 'sha256-x'");
}

}  // namespace
}  // namespace ondrel
