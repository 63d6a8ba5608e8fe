#include "base/json/top_level_member.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ondrel::json {
namespace {

std::string deep(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

TEST(TopLevelMember, ReadsTheMemberAsFarAsTheTextIsValid) {
    using nlohmann::json;
    const std::vector<std::pair<std::string, std::optional<json>>> cases = {
        {R"({"id":5,"cmd":"x"})", json(5)},
        {R"({"id":5,"cmd":)", json(5)},                                   // cut off after it
        {R"({"id":"a-7","args":{"k":}})", json("a-7")},                   // a syntax error after it
        {R"({"cmd":"x","id":6,"args":)" + deep(300'000) + "}", json(6)},  // nested far beyond any bound
        {R"({"args":)" + deep(300) + R"(,"id":8})", json(8)},             // after a deep member
        {R"({"id":1.5})", json(1.5)},
        {R"({"id":-3})", json(-3)},
        {R"({"id":true})", json(true)},
        {R"({"id":null})", json(nullptr)},
        {R"({"id":10,"id":11,"cmd":)", json(11)},   // the last one read
        {R"({"a":{"id":3},"cmd":)", std::nullopt},  // not the outermost object's
        {R"({"a":[{"id":3}]})", std::nullopt},
        {R"({"id":[1],"cmd":)", std::nullopt},  // not a scalar
        {R"({"id":{"n":1}})", std::nullopt},
        {R"({"id":2,"id":[2]})", std::nullopt},
        {R"({"cmd":x,"id":12})", std::nullopt},  // the text stopped before it
        {R"({"id":)", std::nullopt},
        {R"({"id":"unterminated)", std::nullopt},
        {R"([{"id":1}])", std::nullopt},
        {R"("id")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"({"ID":1})", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(scalar_top_level_member(text, "id"), expected) << text.substr(0, 80);
    }
}

}  // namespace
}  // namespace ondrel::json
