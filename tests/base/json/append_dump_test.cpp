/*
 * Checks that append_dump produces byte for byte what the JSON library's own compact dump
 * produces, with and without ASCII escaping. Hand-picked values cover escapes, ill-formed UTF-8
 * and number limits, one long text exceeds the library's internal buffer, and a seeded corpus
 * supplies thousands of mixed values.
 */
#include "base/json/append_dump.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json_corpus.hpp"

namespace ondrel::json {
namespace {

using Ordered = nlohmann::ordered_json;

TEST(AppendDump, WritesTheLibrarysTextAfterWhatIsThere) {
    const Ordered values[] = {
        nullptr,
        Ordered::object(),
        Ordered::array(),
        "plain",
        "quote \" backslash \\ tab \t line\n bell \x07",
        "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84",
        "cut \xc3 off \xed\xa0\x80 surrogate \xff\xfe end \xe2\x82",
        -3,
        18446744073709551615ULL,
        1.5,
        -0.0,
        1e300,
        Ordered::parse(R"({"b":[1,{"c":null,"a":"x"}],"a":{},"z":[[],[[]]]})"),
        Ordered{{"name", "\x80\x81"}, {"list", {"ok", "\xc0\xaf"}}},
    };
    for (const bool ascii : {false, true}) {
        for (const auto& value : values) {
            std::string out = "before:";
            append_dump(out, value, ascii);
            // The second call starts from a string that already holds JSON, which shows that
            // nothing is cleared and no separator is added.
            append_dump(out, value, ascii);
            // An indent of -1 selects the compact form. The replace handler writes U+FFFD for
            // ill-formed UTF-8, where the default handler would throw.
            const std::string once = value.dump(-1, ' ', ascii, Ordered::error_handler_t::replace);
            EXPECT_EQ(out, "before:" + once + once) << once;
        }
    }
}

TEST(AppendDump, ALongTextGoesOutWhole) {
    // Longer than the serializer's own buffer, with bytes to escape and to replace throughout.
    std::string text;
    // The 715 pieces at multiples of 7 are 5 bytes each and the other 4,285 are 2 bytes, which
    // gives 12,145 bytes of text.
    for (int i = 0; i < 5'000; ++i) text += i % 7 == 0 ? "\"\xff\xc3\xa9\x01" : "ab";
    const Ordered value = {{"text", text}};
    for (const bool ascii : {false, true}) {
        std::string out;
        append_dump(out, value, ascii);
        EXPECT_EQ(out, value.dump(-1, ' ', ascii, Ordered::error_handler_t::replace));
    }
}

TEST(AppendDump, WritesEveryKindOfValueAsTheLibraryDoes) {
    // Texts to escape, texts not ASCII or not UTF-8, every kind of number, nested as deep as five levels.
    testing::JsonCorpus corpus(7);
    for (int i = 0; i < 4'000; ++i) {
        const Ordered value = corpus.value();
        for (const bool ascii : {false, true}) {
            std::string out;
            append_dump(out, value, ascii);
            // ASSERT stops at the first difference, so a fault does not print thousands of
            // failures.
            ASSERT_EQ(out, value.dump(-1, ' ', ascii, Ordered::error_handler_t::replace));
        }
    }
}

}  // namespace
}  // namespace ondrel::json
