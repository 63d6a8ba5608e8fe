#include "services/sentry/page_bridge.hpp"

#include <gtest/gtest.h>

#include "services/sentry/envelope.hpp"
#include "support/sentry_recorder.hpp"

namespace ondrel::sentry {
namespace {

using testing::RecordingClient;

std::string page_event_envelope(const Json& event) {
    Envelope e;
    e.header = {{"event_id", event.value("event_id", "")}, {"dsn", "https://pagekey@page.example/1"}};
    e.items.push_back({Json{{"type", "event"}}, event.dump()});
    return serialize_envelope(e);
}

TEST(PageBridge, AnEventIsCapturedAgainAndCleaned) {
    RecordingClient rc;
    rc.client().add_breadcrumb({{"message", "native step"}});
    const Json event = Json::parse(R"({
        "event_id": "aaaabbbbccccddddaaaabbbbccccdddd", "platform": "javascript", "release": "ondrel-desktop@1.1.0",
        "message": "C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf failed",
        "tags": {"surface": "webview", "feature": "chat"},
        "extra": {"Access-Token": "eyJ", "files": ["/home/pat/a.pdf"]},
        "request": {"url": "https://abcdefghij0123456789.supabase.co/rest/v1/x?select=*"}})");
    ASSERT_TRUE(forward_page_envelope(page_event_envelope(event)));
    const auto events = rc.events();
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e["event_id"], "aaaabbbbccccddddaaaabbbbccccdddd");
    EXPECT_EQ(e["message"], "W-2 2025.pdf failed");
    EXPECT_EQ(e["tags"]["surface"], "webview");
    EXPECT_EQ(e["extra"], Json::parse(R"({"Access-Token": "<redacted>", "files": ["a.pdf"]})"));
    EXPECT_EQ(e["request"]["url"], "https://<supabase-host>/rest/v1/x");
    EXPECT_EQ(e["breadcrumbs"]["values"][0]["message"], "native step");
    EXPECT_EQ(e["environment"], "production");
}

TEST(PageBridge, AnEnvelopeWithoutAnEventIsSentUnchanged) {
    RecordingClient rc;
    const std::string transaction =
        "{\"sent_at\":\"2026-01-01T00:00:00Z\"}\n"
        "{\"type\":\"transaction\"}\n{\"spans\":[{\"description\":\"GET /home/pat/x.pdf?q=1\"}]}\n";
    ASSERT_TRUE(forward_page_envelope(transaction));
    const auto sent = rc.envelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], transaction);
}

TEST(PageBridge, ItemsBesideAnEventAreNotSent) {
    RecordingClient rc;
    Envelope e;
    e.items.push_back({Json{{"type", "event"}}, R"({"message": "m"})"});
    e.items.push_back({Json{{"type", "attachment"}, {"filename", "notes.txt"}}, "client notes"});
    ASSERT_TRUE(forward_page_envelope(serialize_envelope(e)));
    const auto sent = rc.envelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("client notes"), std::string::npos);
    EXPECT_EQ(rc.events().at(0)["message"], "m");
}

TEST(PageBridge, MalformedInputIsASerializationError) {
    RecordingClient rc;
    for (const std::string text :
         {"", "garbage", "{}\n{\"type\":\"event\"}\n[1,2]\n", "{}\n{\"type\":\"event\"}\nnot json\n"}) {
        const auto r = forward_page_envelope(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().kind(), AppErrorKind::Serialization);
    }
    const auto crumb = add_page_breadcrumb(Json::array());
    ASSERT_FALSE(crumb);
    EXPECT_EQ(crumb.error().kind(), AppErrorKind::Serialization);
    EXPECT_TRUE(rc.envelopes().empty());
}

TEST(PageBridge, BreadcrumbsAreCleanedWhenRecordedAndAgainWhenSent) {
    RecordingClient rc;
    ASSERT_TRUE(add_page_breadcrumb(Json::parse(
        R"({"category": "fetch", "data": {"url": "https://h.example/files/123e4567-e89b-12d3-a456-426614174000/a%2541?token=x", "method": "GET"}})")));
    rc.client().capture_event({{"message", "m"}});
    const auto crumb = rc.events().at(0)["breadcrumbs"]["values"][0];
    EXPECT_EQ(crumb["data"]["url"], "https://h.example/files/<uuid>/aA");
    EXPECT_EQ(crumb["data"]["method"], "GET");
}

TEST(PageBridge, BreadcrumbsOfAWhileAreRecordedInOrderAndCleaned) {
    RecordingClient rc;
    ASSERT_TRUE(add_page_breadcrumbs(Json::parse(R"([{"message": "first"},
        {"category": "fetch", "data": {"url": "https://h.example/files/123e4567-e89b-12d3-a456-426614174000/a?token=x"}},
        {"message": "last"}])")));
    EXPECT_TRUE(add_page_breadcrumbs(Json::array()));
    EXPECT_FALSE(add_page_breadcrumbs(Json::parse(R"([{"message": "not recorded"}, 5])")));
    EXPECT_FALSE(add_page_breadcrumbs(Json{{"message", "an object, not a list"}}));
    rc.client().capture_event({{"message", "m"}});
    const auto crumbs = rc.events().at(0)["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0]["message"], "first");
    EXPECT_EQ(crumbs[1]["data"]["url"], "https://h.example/files/<uuid>/a");
    EXPECT_EQ(crumbs[2]["message"], "last");
}

TEST(PageBridge, WithTheClientInactiveValidInputIsAcceptedAndDropped) {
    auto inactive = std::make_shared<Client>(ClientOptions{}, nullptr);
    ClientGuard guard(inactive);
    EXPECT_TRUE(forward_page_envelope("{}\n{\"type\":\"event\"}\n{}\n"));
    EXPECT_TRUE(add_page_breadcrumb({{"message", "x"}}));
}

}  // namespace
}  // namespace ondrel::sentry
