/*
 * Checks how a page's error event, given as JSON, is reduced to one log line and a spdlog level.
 * The table test passes whole events to summarize_page_event and compares both results; the second
 * test makes sure that a secret in the event's extra data does not show up in the line. The
 * expected texts have the form "page failure (feature/auth_action): type: value", and parts that
 * the event lacks are left out.
 */
#include "services/sentry/page_event_summary.hpp"

#include <gtest/gtest.h>

namespace ondrel::sentry {
namespace {

TEST(PageEventSummary, NamesWhereWhatAndHowBad) {
    struct Case {
        const char* event;
        spdlog::level::level_enum level;
        std::string text;
    };
    // The rows go from a full event down to an empty one. Of two exception values the last is
    // named, so "inner" does not appear, and an event without a level counts as err.
    const Case cases[] = {
        {R"({"level":"error","tags":{"feature":"auth","auth_action":"session-refresh","surface":"webview"},
             "exception":{"values":[{"type":"Error","value":"inner"},{"type":"AuthError","value":"503 from /home/someone/x/y.json"}]}})",
         spdlog::level::err, "page failure (auth/session-refresh): AuthError: 503 from y.json"},
        {R"({"level":"warning","tags":{"feature":"orgs"},"message":"list failed with Bearer abc.def"})",
         spdlog::level::warn, "page failure (orgs): list failed with Bearer <redacted>"},
        {R"({"level":"info","message":{"formatted":"Route error 503"}})", spdlog::level::info,
         "page failure: Route error 503"},
        {R"({"logentry":{"message":"plain entry"}})", spdlog::level::err, "page failure: plain entry"},
        {R"({"exception":{"values":[{"value":"no type"}]}})", spdlog::level::err, "page failure: no type"},
        {R"({})", spdlog::level::err, "page failure: (no message)"},
    };
    for (const auto& c : cases) {
        const PageEventSummary s = summarize_page_event(nlohmann::ordered_json::parse(c.event));
        EXPECT_EQ(s.level, c.level) << c.event;
        EXPECT_EQ(s.text, c.text) << c.event;
    }
}

TEST(PageEventSummary, CredentialFieldsOfTheEventNeverReachTheLine) {
    // A credential-like extra is dropped by the event scrubber before the line is made.
    const auto event = nlohmann::ordered_json::parse(
        R"({"message":"sign-in failed","extra":{"password":"hunter2"},"tags":{"feature":"auth","auth_action":"sign-in"}})");
    const PageEventSummary s = summarize_page_event(event);
    EXPECT_EQ(s.text, "page failure (auth/sign-in): sign-in failed");
    EXPECT_EQ(s.text.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace ondrel::sentry
