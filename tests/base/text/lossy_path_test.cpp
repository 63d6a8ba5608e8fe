#include "base/text/lossy_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::text {
namespace {

const std::string kReplacement = "\xef\xbf\xbd";

TEST(Utf8Lossy, EachIllFormedSequenceBecomesOneReplacementAndTheRestIsKept) {
    const std::string R = kReplacement;
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"/plain/ascii.pdf", "/plain/ascii.pdf"},
        {"r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84"},
        {"\xff", R},
        {"a\xff"
         "b",
         "a" + R + "b"},
        {"\xff\xfe", R + R},
        {"end \xc3", "end " + R},
        {"end \xe2\x82", "end " + R},
        {"\xe2\x82x", R + "x"},
        {"\xed\xa0\x80", R + R + R},          // a surrogate
        {"\xc0\xaf", R + R},                  // an overlong slash
        {"\xf4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"ab\xf0\x9f\x93"
         "cd",
         "ab" + R + "cd"},
        {"\xe2\x82\xac\x80\xe2\x82\xac", "\xe2\x82\xac" + R + "\xe2\x82\xac"},
        {"/long/run/" + std::string(300, 'x') + "\x80/" + std::string(300, 'y'),
         "/long/run/" + std::string(300, 'x') + R + "/" + std::string(300, 'y')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(utf8_lossy(std::string(c.bytes)), c.text) << c.bytes;
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace ondrel::text
