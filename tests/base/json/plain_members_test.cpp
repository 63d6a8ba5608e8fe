/*
 * Compares plain_object_members, which locates the members of simple JSON objects within their
 * text, with a full parse by parse_bounded. The finder may decline a text, but whatever it reports
 * must agree with the parsed object. Fixed cases settle which texts it takes, a seeded corpus
 * checks agreement on generated objects, and the last test pins the nesting bound.
 */
#include "base/json/plain_members.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/json/bounded.hpp"
#include "base/json/json_corpus.hpp"

namespace ondrel::json {
namespace {

using Ordered = nlohmann::ordered_json;

// Whenever members are found, the whole parses to an object whose every key holds what its last member's
// text parses to, and nothing else.
void expect_members_as_the_whole_holds(const std::string& text) {
    const auto members = plain_object_members(text);
    // Declining is allowed here, so this helper cannot show that a text ought to have been taken;
    // the fixed cases check that separately through their found flag.
    if (!members) return;
    const auto whole = parse_bounded<Ordered>(text);
    ASSERT_TRUE(whole && whole->is_object()) << text;
    std::set<std::string> keys;
    // Members are listed once per occurrence, while the parsed object holds each key once. The set
    // removes the repeats so that the two sizes can be compared.
    for (const auto& m : *members) keys.insert(m.key);
    ASSERT_EQ(keys.size(), whole->size()) << text;
    for (const auto& key : keys) {
        const PlainMember* last = last_member(*members, key);
        ASSERT_NE(last, nullptr);
        // Offset and size mark the value within the original text, so the cut must be valid JSON
        // by itself: a range one byte too short or too long would fail to parse or give another
        // value.
        const auto value = parse_bounded<Ordered>(std::string_view(text).substr(last->offset, last->size));
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(*value, (*whole)[key]) << text;
    }
}

TEST(PlainMembers, EachMemberFoundIsWhatTheWholeHolds) {
    const struct {
        std::string text;
        bool found;
    } cases[] = {
        {R"({})", true},
        {R"( { "a" : 1 , "b" : [ true , null , { "c" : "x" } ] } )", true},
        {R"({"a":1,"b":2,"a":{"x":[]}})", true},
        {"{\"caf\xc3\xa9\":\"\xe2\x82\xac\"}", true},
        {R"({"a":-0,"b":"18"})", true},
        // Left to the strict reader: escapes, fractions, what is no object, what is no JSON at all.
        {R"({"a":"\u00e9"})", false},
        {R"({"a\"b":1})", false},
        {R"({"a":1.5})", false},
        {R"({"a":1e3})", false},
        {R"([{"a":1}])", false},
        {R"("a")", false},
        {R"({"a":1} x)", false},
        {R"({"a":1,})", false},
        {R"({"a" 1})", false},
        {"{\"a\":\"\xc3\"}", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_object_members(c.text).has_value(), c.found) << c.text;
        expect_members_as_the_whole_holds(c.text);
    }
    const auto members = plain_object_members(R"({"a":1, "b" : [2] ,"a":"z"})");
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 3u);
    // The key "a" occurs at indexes 0 and 2, and the later one wins. The result points into the
    // vector itself, so it is usable just as long as the vector is unchanged.
    EXPECT_EQ(last_member(*members, "a"), &(*members)[2]);
    EXPECT_EQ(last_member(*members, "c"), nullptr);

    testing::JsonCorpus corpus(23);
    for (int i = 0; i < 2'000; ++i) {
        Ordered object = Ordered::object();
        for (int k = corpus.pick(0, 4); k > 0; --k) object[corpus.text()] = corpus.value();
        // Indents of 0, 1 and 2 all put members on separate lines, with 0 adding line breaks
        // alone, so the offsets are tested with whitespace between the tokens.
        expect_members_as_the_whole_holds(object.dump(i % 3, ' ', false, Ordered::error_handler_t::replace));
    }
}

TEST(PlainMembers, NestingIsTakenUpToTheBoundAndNotBeyond) {
    // The object itself is the first level.
    const auto nested = [](std::size_t arrays) {
        return R"({"a":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // One array fewer than the bound leaves room for the enclosing object: nested(2) is
    // {"a":[[]]}, which is three levels deep.
    EXPECT_TRUE(plain_object_members(nested(kMaxJsonDepth - 1)));
    EXPECT_FALSE(plain_object_members(nested(kMaxJsonDepth)));
    EXPECT_FALSE(plain_object_members(nested(100'000)));
}

}  // namespace
}  // namespace ondrel::json
