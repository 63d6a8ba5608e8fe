#include "base/text/plain_ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::text {
namespace {

// Every byte value at every place of texts up to a little beyond two blocks of sixteen bytes: each scan
// stops exactly at the first byte it does not take (not ASCII; not printable ASCII or the quote or the backslash).
TEST(PlainAscii, EachScanStopsAtTheFirstByteItDoesNotTake) {
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string s(length, 'a');
                s[at] = static_cast<char>(b);
                const bool plain = b >= 0x20 && b <= 0x7e && b != '"' && b != '\\';
                const char* stop = skip_plain_ascii(s.data(), s.data() + s.size());
                ASSERT_EQ(static_cast<std::size_t>(stop - s.data()), plain ? length : at)
                    << "length " << length << ", byte " << b << " at " << at;
                const char* past_ascii = skip_ascii(s.data(), s.data() + s.size());
                ASSERT_EQ(static_cast<std::size_t>(past_ascii - s.data()), b < 0x80 ? length : at)
                    << "length " << length << ", byte " << b << " at " << at;
            }
        }
    }
    const std::string empty;
    EXPECT_EQ(skip_plain_ascii(empty.data(), empty.data()), empty.data());
    EXPECT_EQ(skip_ascii(empty.data(), empty.data()), empty.data());
}

}  // namespace
}  // namespace ondrel::text
