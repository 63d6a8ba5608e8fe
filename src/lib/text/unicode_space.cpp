/*
 * Trims Unicode white space from either end of UTF-8 text. Both trims decode one sequence at a
 * time and stop at the first character that is not white space or at bytes that do not decode. The
 * result is a view into the caller's text, which must outlive it.
 */
#include "lib/text/unicode_space.hpp"

#include <cstdint>

namespace ondrel::text {

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

namespace {
// Decodes one well-formed UTF-8 sequence at `s[i]`; returns its length or 0 when malformed.
size_t decode_at(std::string_view s, size_t i, char32_t& out) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    // The lead byte's high bits give the length. For e3 80 80 that is 3, and the payload bits
    // combine to 0x3000, a white space character.
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xc0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3f);
    }
    out = c;
    return len;
}
}  // namespace

std::string_view trim_start_unicode(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = 0;
        const size_t len = decode_at(s, i, c);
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
        const size_t len = decode_at(s, start, c);
        // The decoded length must cover all the bytes stepped over, or a stray continuation byte
        // would be trimmed along with the space before it. For "a" followed by e3 80 80, end is 4
        // and start becomes 1, so the length 3 fits and "a" remains.
        if (len != end - start || !is_unicode_white_space(c)) break;
        end = start;
    }
    return s.substr(0, end);
}

}  // namespace ondrel::text
