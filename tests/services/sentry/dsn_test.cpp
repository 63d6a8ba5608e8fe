#include "services/sentry/dsn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::sentry {
namespace {

TEST(ParseDsn, ValidTextsGiveTheEnvelopeEndpointAndAuthHeader) {
    struct Case {
        std::string dsn, url, key;
    };
    const std::vector<Case> cases = {
        {"https://abc123@o1.ingest.example.io/4507", "https://o1.ingest.example.io/api/4507/envelope/", "abc123"},
        {"http://testkey@127.0.0.1:8123/42", "http://127.0.0.1:8123/api/42/envelope/", "testkey"},
        {"https://pub:secret@host.example/prefix/sub/7", "https://host.example/prefix/sub/api/7/envelope/", "pub"},
        {"https://k@host.example/7/", "https://host.example/api/7/envelope/", "k"},
    };
    for (const auto& c : cases) {
        const auto dsn = parse_dsn(c.dsn);
        ASSERT_TRUE(dsn) << c.dsn;
        EXPECT_EQ(dsn->envelope_url(), c.url) << c.dsn;
        EXPECT_EQ(dsn->public_key, c.key);
        EXPECT_EQ(dsn->auth_header("ondrel-native/1.1.0"),
                  "Sentry sentry_version=7, sentry_key=" + c.key + ", sentry_client=ondrel-native/1.1.0");
    }
}

TEST(ParseDsn, UnparsableTextsGiveNothing) {
    for (const std::string text : {"", "not a dsn", "ftp://k@h/1", "https://h/1", "https://@h/1", "https://k@h",
                                   "https://k@h/", "https://k@h/abc", "https://k@h:port/1", "https://k@h:99999/1",
                                   "https://k@h/1?x=y", "https://k@h o/1", "https://k k@h/1", " https://k@h/1"}) {
        EXPECT_FALSE(parse_dsn(text)) << text;
    }
}

}  // namespace
}  // namespace ondrel::sentry
