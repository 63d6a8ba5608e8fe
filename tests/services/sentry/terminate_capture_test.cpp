#include "services/sentry/terminate_capture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "services/sentry/client.hpp"
#include "services/sentry/envelope.hpp"
#include "support/local_collector.hpp"

namespace ondrel::sentry {
namespace {

// An exception leaving a thread's function ends the process through std::terminate.
void throw_on_a_thread() {
    std::thread([] { throw std::runtime_error("boom at /home/jane/Clients/x.pdf"); }).join();
}

TEST(TerminateCaptureDeathTest, AnUncaughtExceptionIsReportedBeforeTheProcessEnds) {
    // The forked child posts to the collector whose thread runs in this process.
    GTEST_FLAG_SET(death_test_style, "fast");
    testing::LocalCollector collector;
    EXPECT_DEATH(
        {
            ClientOptions options;
            options.dsn = collector.dsn();
            const auto guard = telemetry_init(options);
            throw_on_a_thread();
        },
        "boom");
    const auto request = collector.wait_for(1);
    ASSERT_TRUE(request);
    const auto envelope = parse_envelope(request->body);
    ASSERT_TRUE(envelope);
    const auto event = Json::parse(envelope->items.at(0).payload);
    EXPECT_EQ(event["level"], "fatal");
    const auto& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "std::runtime_error");
    EXPECT_EQ(exception["value"], "boom at x.pdf");
    EXPECT_EQ(exception["mechanism"], Json({{"type", "panic"}, {"handled", false}}));
}

}  // namespace
}  // namespace ondrel::sentry
