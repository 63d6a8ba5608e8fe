// Hostile lines on the headless protocol: refused with a clear answer, and the session carries on.

#include "app/headless_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<int> refused;
    for (const std::size_t depth : {std::size_t{257}, std::size_t{100'000}}) {
        refused.push_back(id);
        s.send_text(emit_line(id++, nested_arrays(depth)));
        refused.push_back(id);
        s.send_text(R"({"id":)" + std::to_string(id++) +
                    R"(,"cmd":"write_calendar_event_temp_file","args":{"icsContent":)" + nested_arrays(depth) + "}}");
        const int after = id++;
        s.send_text(R"({"id":)" + std::to_string(after) +
                    R"(,"cmd":"plugin:event|emit","args":{"event":"after","payload":"still here"}})");
        ASSERT_EQ(s.wait_answer(after)["ok"], true) << "depth " << depth;
    }
    // Each refused line got one answer, under the id it gave before its nesting went too deep.
    for (const int r : refused) {
        const auto answer = s.wait_answer(r);
        EXPECT_EQ(answer["ok"], false) << r;
        EXPECT_EQ(answer["error"], "invalid input line: JSON nesting is deeper than 256 levels") << r;
    }
    EXPECT_EQ(s.finish(), 0);
    EXPECT_TRUE(s.unaddressed_answers().empty());
    for (const auto& e : s.events()) EXPECT_NE(e["event"], "probe");
    EXPECT_FALSE(std::filesystem::exists(s.tmp_dir() / "ondrel-calendar-events"));
}

// A refused line answers under its id whenever the id could be read; only a line read too little to find
// one is answered with a null id.
TEST(HeadlessRunner, ARefusedLineAnswersWithTheIdItGave) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const std::vector<std::pair<int, std::string>> addressed = {
        {41, R"({"id":41,"cmd":"plugin:event|emit","args":)"},
        {42, R"({"id":42,"cmd":"plugin:event|emit","args":{"event":}})"},
        {43, R"({"cmd":"plugin:event|emit","id":43,"args":)" + nested_arrays(300) + "}"},
        {44, R"({"args":)" + nested_arrays(300) + R"(,"cmd":"plugin:event|emit","id":44})"},
        {45, R"({"id":45,"dialog":42})"},
    };
    for (const auto& [id, line] : addressed) s.send_text(line);
    const std::vector<std::string> unaddressed = {R"({"cmd":nope,"id":46})", R"({"id":[47],"cmd":)", "[48]", "48"};
    for (const auto& line : unaddressed) s.send_text(line);
    const int after = s.start("plugin:event|emit", {{"event", "after"}, {"payload", "still here"}});
    ASSERT_EQ(s.wait_answer(after)["ok"], true);
    for (const auto& [id, line] : addressed) {
        const auto answer = s.wait_answer(id);
        EXPECT_EQ(answer["ok"], false) << line;
        const std::string error = answer["error"].get<std::string>();
        EXPECT_TRUE(error.starts_with(id == 45 ? "invalid dialog answer" : "invalid input line: ")) << error;
    }
    EXPECT_EQ(s.finish(), 0);
    const auto refusals = s.unaddressed_answers();
    ASSERT_EQ(refusals.size(), unaddressed.size());
    for (const auto& r : refusals) EXPECT_EQ(r["ok"], false);
}

// Bytes after the call's object, a NUL among them, make the line no JSON: it is refused, and nothing of
// it runs.
TEST(HeadlessRunner, ALineWithBytesAfterItsObjectIsRefusedAndNotRun) {
    testing::TempDir root;
    testing::HeadlessSession s(root.path());
    const std::vector<std::string> tails = {
        std::string(1, '\0'),
        std::string(1, '\0') + R"({"id":9,"cmd":"plugin:event|emit"})",
        " " + std::string(1, '\0') + "  ",
        " x",
        R"( {"id":9})",
    };
    int id = 1000;
    for (const auto& tail : tails) {
        const int refused = ++id;
        s.send_text(emit_line(refused, R"("must not go out")") + tail);
        const int after = s.start("plugin:event|emit", {{"event", "after"}, {"payload", "still here"}});
        ASSERT_EQ(s.wait_answer(after)["ok"], true);
        const auto answer = s.wait_answer(refused);
        EXPECT_EQ(answer["ok"], false) << tail;
        const std::string error = answer.value("error", "");
        EXPECT_TRUE(error.starts_with("invalid input line: ")) << error;
        EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
    }
    EXPECT_EQ(s.finish(), 0);
    for (const auto& e : s.events()) EXPECT_NE(e["event"], "probe") << e.dump();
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
