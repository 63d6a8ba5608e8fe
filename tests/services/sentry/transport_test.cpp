// The crash-report transport against a local server: what it posts, and what it logs when a report does
// not arrive.

#include "services/sentry/transport.hpp"

#include <gtest/gtest.h>

#include "support/local_collector.hpp"
#include "support/log_capture.hpp"
#include "support/recording_http_server.hpp"

namespace ondrel::sentry {
namespace {

TEST(HttpTransport, PostsTheEnvelopeAsItIs) {
    testing::RecordingHttpServer server;
    const auto dsn = parse_dsn("http://testkey@" + server.url().substr(std::string("http://").size()) + "/42");
    ASSERT_TRUE(dsn);
    // The 200 KiB of filler would show a body that was cut short or changed on the way.
    const std::string envelope = "{\"event_id\":\"0\"}\n{\"type\":\"event\"}\n" + std::string(200 * 1024, 'e');
    testing::LogCapture log;
    make_http_transport(*dsn)->send(envelope);

    // The requests are read without waiting, so send has to finish the exchange before it returns.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/42/envelope/");
    EXPECT_EQ(r.header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(r.header("X-Sentry-Auth"),
              "Sentry sentry_version=7, sentry_key=testkey, sentry_client=ondrel-native/1.1.0");
    EXPECT_EQ(r.body, envelope);
    EXPECT_EQ(log.texts(spdlog::level::warn), std::vector<std::string>{});
}

TEST(HttpTransport, AReportThatDoesNotArriveIsLogged) {
    struct Case {
        const char* name;
        int status;
        bool closed_port;
        std::string warning;  // the start of the one warning
    };
    // A redirect is not followed but counts as a refusal, like the 503. The status in the last row
    // is not used, since its request goes to a port without a listener. Only the start of that
    // warning is compared, because the rest depends on the connection error.
    const Case cases[] = {
        {"refused by the service", 503, false, "crash report refused with HTTP status 503"},
        {"redirected", 302, false, "crash report refused with HTTP status 302"},
        {"nobody listening", 200, true, "crash report not delivered: "},
    };
    for (const auto& c : cases) {
        testing::RecordingHttpServer server([&](const testing::RecordedRequest&) {
            testing::ScriptedResponse res;
            res.status = c.status;
            res.reason = "Status";
            res.body = "{}";
            return res;
        });
        const std::string host = c.closed_port ? "127.0.0.1:" + std::to_string(testing::closed_loopback_port())
                                               : server.url().substr(std::string("http://").size());
        const auto dsn = parse_dsn("http://testkey@" + host + "/42");
        ASSERT_TRUE(dsn) << c.name;
        testing::LogCapture log;
        make_http_transport(*dsn)->send("{}\n");
        const auto warnings = log.texts(spdlog::level::warn);
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_TRUE(warnings[0].starts_with(c.warning)) << c.name << ": " << warnings[0];
        // The report and the server's reply both contain "{}", so this check rules out either of
        // them being copied into the log.
        EXPECT_EQ(warnings[0].find("{}"), std::string::npos) << c.name;  // never the report
    }
}

}  // namespace
}  // namespace ondrel::sentry
