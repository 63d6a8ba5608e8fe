/*
 * Trims white space from UTF-8 text by decoding whole code points, from the front or from the
 * back. A malformed sequence ends the trimming and stays in the text. The result is a slice of the
 * caller's text, which must outlive it.
 */
#include "base/text/unicode_space.hpp"

#include <cstdint>

#include "base/text/utf8.hpp"

namespace ondrel::text {

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trim_start_unicode(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = 0;
        const size_t len = decode_utf8_at(s, i, c);
        if (len == 0 || !is_unicode_white_space(c)) break;
        i += len;
    }
    return s.substr(i);
}

std::string_view trim_end_unicode(std::string_view s) {
    size_t end = s.size();
    while (end > 0) {
        size_t start = end - 1;
        // Step back over continuation bytes to the start of the last sequence (at most 4 bytes).
        while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(s[start]) & 0xc0) == 0x80) --start;
        char32_t c = 0;
        const size_t len = decode_utf8_at(s, start, c);
        // The decoded length must cover every byte stepped over, or a stray continuation byte
        // would be cut too. For "a" C2 A0, start is 1 and the length 2 equals 3 - 1, so "a"
        // remains.
        if (len != end - start || !is_unicode_white_space(c)) break;
        end = start;
    }
    return s.substr(0, end);
}

}  // namespace ondrel::text
