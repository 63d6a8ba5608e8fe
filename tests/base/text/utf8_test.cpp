#include "base/text/utf8.hpp"

#include <gtest/gtest.h>

namespace ondrel::text {
namespace {

struct DecodeCase {
    const char* text;
    std::size_t length;
    char32_t character;
};

TEST(DecodeUtf8At, LengthAndCharacter) {
    const std::vector<DecodeCase> cases = {
        {"a", 1, U'a'},           {"\xc3\xa9", 2, U'\u00e9'}, {"\xe3\x80\x80", 3, U'\u3000'},
        {"\xf0\x9f\x98\x80", 4, U'\U0001f600'},
        {"\xff", 0, 0},           // not a lead byte
        {"\x80", 0, 0},           // a continuation byte alone
        {"\xc3", 0, 0},           // runs past the end
        {"\xc3(", 0, 0},          // continuation missing
        {"\xe3\x80(", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t out = 0;
        EXPECT_EQ(decode_utf8_at(c.text, 0, out), c.length) << c.text;
        if (c.length != 0) {
            EXPECT_EQ(out, c.character) << c.text;
        }
    }
    char32_t out = 0;
    EXPECT_EQ(decode_utf8_at("ab\xc3\xa9", 2, out), 2u);
    EXPECT_EQ(out, U'\u00e9');
}

TEST(AsciiLower, OnlyAsciiLettersChange) {
    EXPECT_EQ(ascii_lower("<BODY Class=X>"), "<body class=x>");
    EXPECT_EQ(ascii_lower("\xc3\x89I"), "\xc3\x89i");  // "É" stays, bytes and length kept
    EXPECT_EQ(ascii_lower(""), "");
}

}  // namespace
}  // namespace ondrel::text
