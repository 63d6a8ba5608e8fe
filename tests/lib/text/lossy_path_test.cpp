#include "lib/text/lossy_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::text {
namespace {

// Each ill-formed part becomes one U+FFFD per maximal prefix of a valid sequence; valid text around it is
// kept byte for byte.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidPartAndKeepsTheRest) {
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string in;
        std::string out;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", "", true},
        {"/home/a/Invoice 2024.pdf", "/home/a/Invoice 2024.pdf", true},
        {"caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", "caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", true},
        {"\x80", r, false},                                // a continuation byte alone
        {"a\xff" "b", "a" + r + "b", false},               // never a lead byte
        {"x\xe2\x82", "x" + r, false},                     // cut short at the end: one replacement
        {"\xe2\x82" "a\xe2\x82\xac", r + "a\xe2\x82\xac", false},
        {"\xc0\xaf", r + r, false},                         // overlong
        {"\xed\xa0\x80", r + r + r, false},                 // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r, false},         // above U+10FFFF
        {"\xf0\x9f\x98", r, false},
        {"ok\xf0\x9f\x98(\xc3\xa9", "ok" + r + "(\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    }
}

}  // namespace
}  // namespace ondrel::text
