#include "services/sentry/envelope.hpp"

#include <gtest/gtest.h>

namespace ondrel::sentry {
namespace {

TEST(Envelope, ParsesItemsWithAndWithoutLength) {
    const std::string text =
        "{\"event_id\":\"abc\"}\n"
        "{\"type\":\"event\",\"length\":12}\n{\"a\":\"x\\ny\"}\n"
        "{\"type\":\"client_report\"}\n{\"b\":1}\n"
        "{\"type\":\"attachment\",\"length\":3}\na\nb";
    const auto e = parse_envelope(text);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->header["event_id"], "abc");
    ASSERT_EQ(e->items.size(), 3u);
    EXPECT_EQ(e->items[0].type(), "event");
    EXPECT_EQ(e->items[0].payload, "{\"a\":\"x\\ny\"}");
    EXPECT_EQ(e->items[1].type(), "client_report");
    EXPECT_EQ(e->items[1].payload, "{\"b\":1}");
    EXPECT_EQ(e->items[2].payload, "a\nb");
}

TEST(Envelope, RefusesMalformedTexts) {
    for (const std::string text : {"", "not json\n", "[1]\n", "{}\nnot json\n{}", "{}\n{\"length\":99}\nabc",
                                   "{}\n{\"length\":-1}\nabc", "{}\n{\"length\":\"3\"}\nabc"}) {
        EXPECT_FALSE(parse_envelope(text)) << text;
    }
    EXPECT_TRUE(parse_envelope("{}"));
    EXPECT_TRUE(parse_envelope("{}\n"));
}

TEST(Envelope, EventEnvelopeRoundTrips) {
    const Json event = {{"event_id", "0123"}, {"message", "caf\u00e9 \"q\"\nline"}};
    const std::string text = event_envelope(event, "2026-01-01T00:00:00Z");
    const auto e = parse_envelope(text);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->header["event_id"], "0123");
    EXPECT_EQ(e->header["sent_at"], "2026-01-01T00:00:00Z");
    ASSERT_EQ(e->items.size(), 1u);
    EXPECT_EQ(e->items[0].header["length"], e->items[0].payload.size());
    EXPECT_EQ(Json::parse(e->items[0].payload), event);
}

TEST(Envelope, TextThatIsNotUtf8IsWrittenWithReplacements) {
    const Json value = {{"m", std::string("a\xff")}};
    EXPECT_EQ(to_json_text(value), "{\"m\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace ondrel::sentry
