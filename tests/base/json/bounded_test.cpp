/*
 * Holds parse_bounded to the JSON library's behaviour in values, number kinds and error texts,
 * apart from two deliberate differences: nesting beyond 256 levels is refused, and so is a NUL
 * byte after a value. The comparison helpers read each text both ways, for the ordered and the
 * sorted object type. Further tests cover repeated keys, the depth checks on texts and on built
 * values, and the member that MemberOnRefusal recovers from a refused text.
 */
#include "base/json/bounded.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json_corpus.hpp"

namespace ondrel::json {
namespace {

using Ordered = nlohmann::ordered_json;

// Wraps inner in depth levels: nested(2, '{', '}', "1") gives {"k":{"k":1}}. Objects need a key at
// each level, so their opening piece is longer than the single bracket of an array.
std::string nested(std::size_t depth, char open, char close, const std::string& inner) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    out += inner;
    out += std::string(depth, close);
    return out;
}

// What the library itself makes of a text: its value, or the text of its error.
struct LibraryReading {
    std::optional<Ordered> value;
    std::string error;
};
template <class J>
LibraryReading library_reading(const std::string& text) {
    try {
        // The text is parsed as J and then converted, so both object types share one result type.
        // For the sorted type the converted members stay in sorted order.
        return {Ordered(J::parse(text)), ""};
    } catch (const typename J::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// The same kinds all the way down: an integer 0 and an unsigned 0 are written alike.
template <class J>
bool same_kinds(const J& a, const J& b) {
    // Equal sizes are established before the loop below, which tests just x against its end and
    // would otherwise run y past the end of b.
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (!a.is_structured()) return true;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        // key() may be called on object iterators alone and throws for arrays, so the is_object()
        // test has to come first.
        if (a.is_object() && x.key() != y.key()) return false;
        if (!same_kinds(*x, *y)) return false;
    }
    return true;
}

template <class J>
void expect_read_as_the_library_reads(const std::string& text) {
    std::string error;
    const auto ours = parse_bounded<J>(text, &error);
    const auto library = library_reading<J>(text);
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining texts
    // are still compared. It also guarantees below that both readings hold a value or neither
    // does.
    ASSERT_EQ(ours.has_value(), library.value.has_value()) << text << " : " << error;
    if (ours) {
        ASSERT_EQ(ours->dump(), library.value->dump()) << text;
        // The library's value is converted back to J so that both sides have the same type. Equal
        // dumps alone would miss a number stored as another kind.
        ASSERT_TRUE(same_kinds(*ours, J(*library.value))) << text;
    } else {
        // The whole message is compared, so the reported line and column must agree too.
        ASSERT_EQ(error, library.error) << text;
    }
}

// The library takes a NUL byte after a value for the end of its input; here it is refused like any other
// byte after the value.
template <class J>
void expect_read_as_the_library_reads_or_nul_refused(const std::string& text) {
    const std::size_t nul = text.find('\0');
    // A NUL inside a string, or after a comma as in "[1,\0]", makes the library fail as well, and
    // then both errors must match. The special rule applies just where the library accepts the
    // text, having taken the NUL for its end.
    if (nul == std::string::npos || !library_reading<J>(text).value) {
        expect_read_as_the_library_reads<J>(text);
        return;
    }
    std::string error;
    EXPECT_FALSE(parse_bounded<J>(text, &error)) << text;
    EXPECT_EQ(error, "[json.exception.parse_error.101] parse error at line 1, column " + std::to_string(nul + 1) +
                         ": syntax error while parsing value - unexpected NUL byte; expected end of input")
        << text;
}

TEST(BoundedJson, ReadsEveryTextAsTheLibraryDoes) {
    // The usual texts, which our own reader takes, and every kind it leaves to the library.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "7",
        "-7",
        "01",
        "-01",
        "-",
        "--1",
        "+1",
        "1.0",
        "1.",
        ".5",
        "1e5",
        "1E-5",
        "-0.0",
        "999999999999999999",
        "1000000000000000000",
        "-999999999999999999",
        "-1000000000000000000",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "true",
        "false",
        "null",
        "tru",
        "truex",
        "nul",
        "nulll",
        "True",
        "[true false]",
        R"("")",
        R"("plain")",
        R"("\u00e9\n\"")",
        R"("\/")",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xc0\xaf\"",
        "\"\x7f\"",
        "\"\x01\"",
        "\"a\tb\"",
        "\"open",
        "\xef\xbb\xbf{}",
        "\xef\xbb{}",
        " {} ",
        "\t[ ]\r\n",
        "{}x",
        "{} {}",
        "[1,2,]",
        "[,]",
        "[1 2]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{,}",
        "{\"a\" : 1 , \"b\" : [ 1 , { } ] }",
        "{1:2}",
        "{\"a\":1,\"a\":2}",
        R"({"a":{"b":1},"c":2,"a":[3]})",
        "",
        " ",
        "[",
        "]",
        "{",
        "}",
        "[[[]]",
        "[]]",
        "\"\\",
        "[\"a\"\n,\"b\"]",
        std::string("[\"a\0b\"]", 7),
        std::string("[1]\0", 4),
        std::string("[1,\0]", 5),
        std::string("{\"a\":1} \0 ", 10),
        std::string("{\"a\":1}\0{}", 10),
        std::string("\0", 1),
    };
    testing::JsonCorpus corpus(11);
    static const char kChanges[] = "{}[],:\\\" 0-e.xt\x01\xff";
    for (int i = 0; i < 2'500; ++i) {
        const Ordered value = corpus.value();
        const std::string flat = value.dump(-1, ' ', i % 2 == 0, Ordered::error_handler_t::replace);
        texts.push_back(flat);
        texts.push_back(value.dump(1, ' ', false, Ordered::error_handler_t::replace));
        // The text cut short, one byte taken out, one byte changed.
        if (flat.size() < 2) continue;
        // Any position may be chosen, including 0, which gives an empty prefix, and the middle of
        // a UTF-8 sequence, which leaves ill-formed bytes behind.
        const auto at = static_cast<std::size_t>(corpus.pick(0, static_cast<int>(flat.size()) - 1));
        texts.push_back(flat.substr(0, at));
        texts.push_back(flat.substr(0, at) + flat.substr(at + 1));
        std::string changed = flat;
        // sizeof counts the terminating NUL of the literal, so subtracting 2 gives the index of
        // its last real character. With 17 characters sizeof is 18 and the indexes run from 0 to
        // 16; a NUL is never inserted.
        changed[at] = kChanges[corpus.pick(0, static_cast<int>(sizeof kChanges) - 2)];
        texts.push_back(changed);
    }
    for (const auto& text : texts) {
        expect_read_as_the_library_reads_or_nul_refused<Ordered>(text);
        expect_read_as_the_library_reads_or_nul_refused<nlohmann::json>(text);
    }
}

TEST(BoundedJson, NestingIsReadUpToTheBoundAndRefusedBeyond) {
    struct Case {
        std::size_t depth;
        char open, close;
        bool readable;
    };
    // The depths lie at the bound, one level past it and far past it, for arrays and objects
    // alike.
    const Case cases[] = {{256, '[', ']', true},  {257, '[', ']', false},     {256, '{', '}', true},
                          {257, '{', '}', false}, {100'000, '[', ']', false}, {100'000, '{', '}', false}};
    for (const auto& c : cases) {
        const std::string text = nested(c.depth, c.open, c.close, "1");
        std::string error;
        const auto ordered = parse_bounded<Ordered>(text, &error);
        const auto sorted = parse_bounded<nlohmann::json>(text);
        EXPECT_EQ(ordered.has_value(), c.readable) << c.depth << c.open;
        EXPECT_EQ(sorted.has_value(), c.readable) << c.depth << c.open;
        // The check on the text alone must reach the same verdict as the full parse.
        EXPECT_EQ(text_within_depth(text), c.readable) << c.depth << c.open;
        if (!c.readable) {
            EXPECT_EQ(error, "JSON nesting is deeper than 256 levels");
        }
        if (ordered) {
            EXPECT_TRUE(within_depth(*ordered));
            // The limit is exact: a value 256 levels deep passes with the default bound and fails
            // with 255.
            EXPECT_FALSE(within_depth(*ordered, c.depth - 1));
        }
    }
}

TEST(BoundedJson, ReadsWhatTheLibraryReads) {
    const std::string texts[] = {
        R"({"b":1,"a":[true,false,null,-3,18446744073709551615,1.5,"x\"]{"],"c":{"d":{}}})", R"([])",
        R"("just a string")", R"(-0.0)", R"({"k":{"k":[{"k":[]}]}})",
        // A key given again after a nested value, inside one, and as one: the library keeps the first place
        // and the last value too.
        R"({"a":1,"b":{"c":{},"d":[1,{"e":2}]},"a":2})", R"({"a":{"x":1,"x":[2,3],"y":{}},"b":0,"a":{"x":{"z":1}}})",
        R"([{"k":1,"k":2},[{"k":[{}]},{"j":3,"k":4,"j":{}}],{}])", R"({"a":[[],[[]],{}],"b":{"a":[{"a":1}]},"c":"a"})"};
    for (const auto& text : texts) {
        const auto ours = parse_bounded<Ordered>(text);
        ASSERT_TRUE(ours) << text;
        // For the ordered type the dump also shows the order of the keys, so a repeated key that
        // moved to the end would be noticed.
        EXPECT_EQ(ours->dump(), Ordered::parse(text).dump()) << text;
        EXPECT_EQ(parse_bounded<nlohmann::json>(text)->dump(), nlohmann::json::parse(text).dump()) << text;
    }
}

TEST(BoundedJson, SyntaxErrorsAreRefusedWithTheLibraryText) {
    for (const std::string text : {"", "{", R"({"a":})", "[1,]", "{} x", R"({"a" 1})"}) {
        std::string error;
        EXPECT_FALSE(parse_bounded<Ordered>(text, &error)) << text;
        EXPECT_NE(error.find("parse error"), std::string::npos) << text << ": " << error;
    }
}

TEST(BoundedJson, AKeyGivenTwiceKeepsItsPlaceAndTakesTheLastValue) {
    // Small objects are searched, large ones indexed: both keep the same rule.
    for (const int keys : {3, 40, 200'000}) {
        std::string text = "{";
        for (int i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        // Each given again once a nested value has closed, and the last one given twice inside a nested value.
        text += R"(,"k1":{"again":[1]},"k0":"last","k)" + std::to_string(keys - 1) +
                R"(":[{"k":1,"k":2}],"k1":{"again":[1],"again":{}}})";
        const auto value = parse_bounded<Ordered>(text);
        ASSERT_TRUE(value) << keys;
        // Repeats replace values without adding members, so the size stays at the number of
        // distinct keys.
        ASSERT_EQ(value->size(), static_cast<std::size_t>(keys));
        auto it = value->begin();
        EXPECT_EQ(it.key(), "k0");
        EXPECT_EQ(it.value(), "last");
        ++it;
        EXPECT_EQ(it.key(), "k1");
        EXPECT_EQ(it.value().dump(), R"({"again":{}})");
        EXPECT_EQ(std::prev(value->end()).key(), "k" + std::to_string(keys - 1));
        EXPECT_EQ(std::prev(value->end()).value().dump(), R"([{"k":2}])");
        // With 3 keys k2 is the last one and has been replaced by an array; in the larger objects
        // it is never repeated and keeps 2.
        if (keys > 3) {
            EXPECT_EQ(value->find("k2").value(), 2);
        }
    }
}

TEST(BoundedJson, ANulByteAfterAValueIsASyntaxError) {
    const struct {
        std::string text;
        std::string position;
    } cases[] = {
        {std::string("{\"cmd\":\"x\"}\0", 12), "line 1, column 12"},
        {std::string("{\"cmd\":\"x\"}\0{\"cmd\":\"y\"}", 23), "line 1, column 12"},
        {std::string("[1]\n \0 ", 7), "line 2, column 2"},
        {std::string("7\0", 2), "line 1, column 2"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The struct carries the wanted key in and the recovered value out. The text "7" is no
        // object, so there is no member to check for it.
        MemberOnRefusal<Ordered> cmd{"cmd"};
        EXPECT_FALSE(parse_bounded<Ordered>(c.text, &error, &cmd));
        EXPECT_EQ(error, "[json.exception.parse_error.101] parse error at " + c.position +
                             ": syntax error while parsing value - unexpected NUL byte; expected end of input");
        EXPECT_FALSE(parse_bounded<nlohmann::json>(c.text));
        // The value before the NUL was read whole.
        if (c.text.starts_with("{")) {
            EXPECT_EQ(cmd.value, Ordered("x"));
        }
    }
}

// Gives arrays around a 0, so deep(2) is [[0]]. Unlike nested() it adds no keys, and its brackets
// always balance, so a refusal of a text built from it comes from the depth or from what surrounds
// it.
std::string deep(std::size_t depth) { return std::string(depth, '[') + "0" + std::string(depth, ']'); }

// What a refused text held for one member of its outermost object, as far as it was read.
TEST(BoundedJson, ARefusedTextGivesTheMemberItHeldBeforeItStoppedBeingValid) {
    using nlohmann::json;
    // A member counts when it belongs to the outermost object, its value is a scalar and that
    // value was read completely. A later member of the same key cancels the earlier one even if it
    // is unfinished or not a scalar: {"id":10,"id": gives nothing, not 10.
    const std::vector<std::pair<std::string, std::optional<json>>> cases = {
        {R"({"id":5,"cmd":)", json(5)},                                   // cut off after it
        {R"({"id":"a-7","args":{"k":}})", json("a-7")},                   // a syntax error after it
        {R"({"cmd":"x","id":6,"args":)" + deep(300'000) + "}", json(6)},  // nested far beyond any bound
        {R"({"args":)" + deep(300) + R"(,"id":8})", json(8)},             // after a deep member
        {R"({"args":{"a":)" + deep(300) + R"(},"id":9,"x":)", json(9)},   // after a deep member's member
        {R"({"id":1.5,)", json(1.5)},
        {R"({"id":-3,)", json(-3)},
        {R"({"id":true,)", json(true)},
        {R"({"id":null,)", json(nullptr)},
        {R"({"id":4,"cmd":"x"} y)", json(4)},       // bytes after the whole object
        {R"({"id":10,"id":11,"cmd":)", json(11)},   // the last one given
        {R"({"id":10,"id":)", std::nullopt},        // the last one given was not read
        {R"({"a":{"id":3},"cmd":)", std::nullopt},  // not the outermost object's
        {R"({"a":[{"id":3}],)", std::nullopt},
        {R"({"a":{"b":1,"id":3)", std::nullopt},
        {R"({"id":[1],"cmd":)", std::nullopt},  // not a scalar
        {R"({"id":{"n":1},)", std::nullopt},
        {R"({"id":2,"id":[2],)", std::nullopt},
        {R"({"id":)" + deep(300) + "}", std::nullopt},
        {R"({"cmd":x,"id":12})", std::nullopt},  // the text stopped before it
        {R"({"id":)", std::nullopt},
        {R"({"id":"unterminated)", std::nullopt},
        {R"([{"id":1}],)", std::nullopt},
        {R"("id" x)", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"({"ID":1,)", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        MemberOnRefusal<json> id{"id"};
        std::string error;
        // Just the first 80 characters are printed, since one of the texts holds 600,000 brackets.
        ASSERT_FALSE(parse_bounded<json>(text, &error, &id)) << text.substr(0, 80);
        EXPECT_EQ(id.value, expected) << text.substr(0, 80);
        EXPECT_FALSE(error.empty());
        MemberOnRefusal<Ordered> ordered{"id"};
        ASSERT_FALSE(parse_bounded<Ordered>(text, nullptr, &ordered));
        // The two results have different JSON types, so here it is enough that both find the
        // member or both do not. Passing nullptr shows that a caller may ask for the member
        // without the error text.
        EXPECT_EQ(ordered.value.has_value(), expected.has_value()) << text.substr(0, 80);
    }
    // A text refused for its nesting keeps that error, whatever follows.
    std::string error;
    // The trailing comma is a syntax error too, but it comes after the nesting went past the
    // bound, and the first reason is the one reported.
    EXPECT_FALSE(parse_bounded<json>(R"({"args":)" + deep(300) + R"(,"id":8,})", &error));
    EXPECT_EQ(error, "JSON nesting is deeper than 256 levels");
}

TEST(BoundedJson, BracketsInsideStringsDoNotCount) {
    // The escaped quote between the two runs matters: a scan that took it for the end of the
    // string would count the 1,000 braces after it as nesting. The real depth is 1.
    const std::string deep_in_text = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
    EXPECT_TRUE(text_within_depth(deep_in_text));
    EXPECT_TRUE(parse_bounded<Ordered>(deep_in_text));
}

TEST(BoundedJson, DepthOfABuiltValueIsFoundWithoutRecursion) {
    Ordered deep = 1;
    for (int i = 0; i < 100'000; ++i) {
        Ordered outer = Ordered::array();
        // The value grows from the inside out, and moving it into each new array avoids copying a
        // structure that gets deeper at every step. After the loop 100,000 arrays surround the
        // number.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_FALSE(within_depth(deep));
    EXPECT_TRUE(within_depth(deep, 100'000));
    // Scalars take no level and a container takes one even when empty, so a bound of 0 admits 5
    // but not {}.
    EXPECT_TRUE(within_depth(Ordered(5), 0));
    EXPECT_FALSE(within_depth(Ordered::object(), 0));
    // A flat value, and one level more at the bound.
    EXPECT_TRUE(within_depth(Ordered{{"a", 1}, {"b", "x"}}, 1));
    EXPECT_FALSE(within_depth(Ordered{{"a", 1}, {"b", Ordered::array()}}, 1));
    EXPECT_TRUE(within_depth(Ordered{{"a", 1}, {"b", Ordered::array()}}, 2));
}

}  // namespace
}  // namespace ondrel::json
