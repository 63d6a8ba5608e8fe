// A failing command driven through `ondrel --headless` reports to a collector on the loopback.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "services/sentry/envelope.hpp"
#include "support/headless_session.hpp"
#include "support/local_collector.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

const std::string kEmail = "jane.doe@example.com";
const std::string kUuid = "123e4567-e89b-12d3-a456-426614174000";
const std::string kToken = "tok_9f8e7d6c5b4a";
const std::string kEvent = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nORGANIZER:mailto:" + kEmail + "\r\nUID:" + kUuid +
                           "\r\nDESCRIPTION:" + kToken + "\r\nEND:VEVENT\r\nEND:VCALENDAR";

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool contains_uuid(const std::string& text) {
    static constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    for (std::size_t i = 0; i + shape.size() <= text.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < shape.size() && match; ++k) {
            match = shape[k] == '-' ? text[i + k] == '-' : is_hex(text[i + k]);
        }
        if (match) return true;
    }
    return false;
}

// local@domain.tld with a top-level label of two or more letters.
bool contains_email(const std::string& text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        if (at == 0 || std::isalnum(static_cast<unsigned char>(text[at - 1])) == 0) continue;
        std::size_t end = at + 1;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.' || text[end] == '-')) {
            ++end;
        }
        const std::string domain = text.substr(at + 1, end - at - 1);
        const auto dot = domain.rfind('.');
        if (dot == std::string::npos || domain.size() - dot - 1 < 2) continue;
        bool letters = true;
        for (std::size_t k = dot + 1; k < domain.size(); ++k)
            letters = letters && std::isalpha(static_cast<unsigned char>(domain[k]));
        if (letters) return true;
    }
    return false;
}

TEST(CommandFailureReport, TheHelpersFindWhatTheyLookFor) {
    EXPECT_TRUE(contains_email("x " + kEmail + " y"));
    EXPECT_FALSE(contains_email("ondrel-desktop@1.1.0"));
    EXPECT_TRUE(contains_uuid("a/" + kUuid));
    EXPECT_FALSE(contains_uuid("0123456789abcdef0123456789abcdef"));
}

// A temporary folder below a regular file cannot be created: the command fails with an Io error.
std::filesystem::path unusable_temp_dir(const testing::TempDir& root) {
    const auto blocker = root / (kEmail + "-" + kUuid);
    testing::write_file(blocker, "a file, not a folder");
    return blocker / "tmp";
}

TEST(CommandFailureReport, AReportedFailureReachesTheCollectorWithoutPersonalData) {
    testing::TempDir root;
    testing::LocalCollector collector;
    const auto tmp = unusable_temp_dir(root);
    testing::HeadlessSession s(root.path(), {{"TMPDIR", tmp.string()}, {"ONDREL_SENTRY_DSN", collector.dsn()}});

    const auto answer = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}});
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"].dump(), R"j({"Io":"Not a directory (os error 20)"})j");

    const auto request = collector.wait_for(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target, "/api/42/envelope/");
    EXPECT_EQ(request->headers.at("content-type"), "application/x-sentry-envelope");
    EXPECT_EQ(request->headers.at("x-sentry-auth"),
              "Sentry sentry_version=7, sentry_key=testkey, sentry_client=ondrel-native/1.1.0");

    const auto envelope = sentry::parse_envelope(request->body);
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->items.size(), 1u);
    const auto event = sentry::Json::parse(envelope->items[0].payload);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["exception"]["values"][0],
              sentry::Json({{"type", "Io"}, {"value", "IO error: Not a directory (os error 20)"}}));
    EXPECT_EQ(event["tags"].dump(), sentry::Json({{"feature", "chat"},
                                                  {"chat_action", "write-calendar-temp"},
                                                  {"command", "write_calendar_event_temp_file"},
                                                  {"surface", "native"}})
                                        .dump());
    EXPECT_EQ(event["release"], "ondrel-desktop@1.1.0");
    EXPECT_EQ(event["environment"], "production");

    const std::string& body = request->body;
    EXPECT_FALSE(contains_email(body)) << body;
    EXPECT_FALSE(contains_uuid(body)) << body;
    EXPECT_EQ(body.find(kToken), std::string::npos);
    EXPECT_EQ(body.find(root.path().string()), std::string::npos);
    EXPECT_EQ(body.find(tmp.string()), std::string::npos);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(collector.requests().size(), 1u);
}

TEST(CommandFailureReport, AnExpectedFailureSendsNothing) {
    testing::TempDir root;
    testing::LocalCollector collector;
    testing::HeadlessSession s(root.path(), {{"ONDREL_SENTRY_DSN", collector.dsn()}});
    const auto a = s.call("write_calendar_event_temp_file", {{"icsContent", "BEGIN:VCALENDAR"}});
    EXPECT_EQ(a["error"].dump(), R"({"PathValidation":"Calendar event is not a valid VCALENDAR payload"})");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(collector.requests().empty());
}

TEST(CommandFailureReport, AnUnreachableOrMissingCollectorChangesNoAnswer) {
    const std::vector<std::string> dsns = {
        "http://testkey@127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/42",
        "not a dsn",
        "",
    };
    for (const auto& dsn : dsns) {
        testing::TempDir root;
        const auto tmp = unusable_temp_dir(root);
        testing::HeadlessSession s(root.path(), {{"TMPDIR", tmp.string()}, {"ONDREL_SENTRY_DSN", dsn}});
        for (int i = 0; i < 3; ++i) {
            const auto answer = s.call("write_calendar_event_temp_file", {{"icsContent", kEvent}});
            EXPECT_EQ(answer["error"].dump(), R"j({"Io":"Not a directory (os error 20)"})j") << dsn;
        }
        const auto refused = s.call("write_calendar_event_temp_file", {{"icsContent", "x"}});
        EXPECT_EQ(refused["error"].dump(), R"({"PathValidation":"Calendar event is not a valid VCALENDAR payload"})");
        EXPECT_EQ(s.finish(), 0) << dsn;
    }
}

}  // namespace
}  // namespace ondrel
