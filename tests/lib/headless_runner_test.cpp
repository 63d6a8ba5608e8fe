// Hostile lines on the headless protocol: refused with a clear answer, and the session carries on.

#include "lib/headless_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// `[[[ … 0 … ]]]`, `depth` arrays deep, as text: the test's own writer would recurse that deep.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

std::string emit_line(int id, const std::string& payload_text) {
    return R"({"id":)" + std::to_string(id) + R"(,"cmd":"plugin:event|emit","args":{"event":"probe","payload":)" +
           payload_text + "}}";
}

TEST(HeadlessRunner, RefusesLinesNestedBeyondTheBoundAndCarriesOn) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    int id = 1;
    for (const std::size_t depth : {std::size_t{257}, std::size_t{100'000}}) {
        s.send_text(emit_line(id++, nested_arrays(depth)));
        s.send_text(R"({"id":)" + std::to_string(id++) +
                    R"(,"cmd":"write_calendar_event_temp_file","args":{"icsContent":)" + nested_arrays(depth) + "}}");
        const int after = id++;
        s.send_text(R"({"id":)" + std::to_string(after) +
                    R"(,"cmd":"plugin:event|emit","args":{"event":"after","payload":"still here"}})");
        ASSERT_EQ(s.wait_answer(after)["ok"], true) << "depth " << depth;
    }
    EXPECT_EQ(s.finish(), 0);
    // Each refused line got one answer without an id (the line was never read far enough to know it).
    const auto refusals = s.unaddressed_answers();
    ASSERT_EQ(refusals.size(), 4u);
    for (const auto& r : refusals) {
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["error"], "invalid input line: JSON nesting is deeper than 256 levels");
    }
    for (const auto& e : s.events()) EXPECT_NE(e["event"], "probe");
    EXPECT_FALSE(std::filesystem::exists(s.tmp_dir() / "ondrel-calendar-events"));
}

TEST(HeadlessRunner, AnEventPayloadWithinTheBoundGoesOutWhole) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    // The line holds the call object and its arguments around the payload.
    const std::size_t depth = 256 - 3;
    s.send_text(emit_line(1, nested_arrays(depth)));
    ASSERT_EQ(s.wait_answer(1)["ok"], true);
    const auto event = s.wait_event("probe");
    ASSERT_TRUE(event);
    std::size_t seen = 0;
    const Json* at = &(*event)["payload"];
    while (at->is_array()) {
        ++seen;
        at = &(*at)[0];
    }
    EXPECT_EQ(seen, depth);
    EXPECT_EQ(*at, 0);
    EXPECT_EQ(s.finish(), 0);
}

TEST(HeadlessRunner, AFlatObjectOfManyKeysIsReadWholeAndInOrder) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    constexpr int kKeys = 200'000;
    std::string payload = "{";
    for (int i = 0; i < kKeys; ++i) payload += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    // A key given twice keeps its first place and its last value.
    payload += ",\"k7\":\"last\"}";
    s.send_text(emit_line(1, payload));
    // Read in quadratic time this line would not be answered within the minute.
    ASSERT_EQ(s.wait_answer(1, std::chrono::seconds(60))["ok"], true);
    const auto event = s.wait_event("probe");
    ASSERT_TRUE(event);
    const auto& got = (*event)["payload"];
    ASSERT_EQ(got.size(), std::size_t{kKeys});
    EXPECT_EQ(got.begin().key(), "k0");
    EXPECT_EQ(std::prev(got.end()).key(), "k199999");
    EXPECT_EQ(got["k7"], "last");
    EXPECT_EQ(got["k123456"], 123456);
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel
