#include "base/text/utf8.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/lossy_path.hpp"

namespace ondrel::text {
namespace {

struct DecodeCase {
    const char* text;
    std::size_t length;
    char32_t character;
};

TEST(DecodeUtf8At, LengthAndCharacter) {
    const std::vector<DecodeCase> cases = {
        {"a", 1, U'a'},
        {"\xc3\xa9", 2, U'\u00e9'},
        {"\xe3\x80\x80", 3, U'\u3000'},
        {"\xf0\x9f\x98\x80", 4, U'\U0001f600'},
        {"\xff", 0, 0},   // not a lead byte
        {"\x80", 0, 0},   // a continuation byte alone
        {"\xc3", 0, 0},   // runs past the end
        {"\xc3(", 0, 0},  // continuation missing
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

struct ValidityCase {
    std::string bytes;
    bool valid;              // is_valid_utf8
    bool valid_without_nul;  // is_valid_utf8_without_nul
};

TEST(Utf8Validity, OneRuleAndNulOnlyWhereItIsRefused) {
    using namespace std::string_literals;
    const std::vector<ValidityCase> cases = {
        {"", true, true},
        {"plain", true, true},
        {"r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x93\x84", true, true},
        {"a\0b"s, true, false},              // NUL inside
        {"\0"s, true, false},                // NUL alone
        {"end\0"s, true, false},             // NUL at the end
        {"\xc0\x80", false, false},          // the overlong NUL
        {"\xc0\xaf", false, false},          // an overlong slash
        {"\xed\xa0\x80", false, false},      // a surrogate
        {"\xf4\x90\x80\x80", false, false},  // beyond U+10FFFF
        {"\xff", false, false},
        {"end \xc3", false, false},    // cut short
        {"\xc3\0"s, false, false},     // a NUL where a continuation byte should be
        {"\xef\xbf\xbe", true, true},  // a noncharacter is still a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8_without_nul(c.bytes), c.valid_without_nul) << ::testing::PrintToString(c.bytes);
        // The rule the toolkit's validation keeps, which the callers that refuse NUL used before.
        EXPECT_EQ(g_utf8_validate(c.bytes.data(), static_cast<gssize>(c.bytes.size()), nullptr) != 0,
                  c.valid_without_nul)
            << ::testing::PrintToString(c.bytes);
    }
}

TEST(AsciiLower, OnlyAsciiLettersChange) {
    EXPECT_EQ(ascii_lower("<BODY Class=X>"), "<body class=x>");
    EXPECT_EQ(ascii_lower("\xc3\x89I"), "\xc3\x89i");  // "É" stays, bytes and length kept
    EXPECT_EQ(ascii_lower(""), "");
}

}  // namespace
}  // namespace ondrel::text
