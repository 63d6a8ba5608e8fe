/*
 * Handles UTF-8 text byte by byte: the decoder checks only the shape of one sequence, while the
 * validity test leaves the stricter rules to is_valid_utf8 and adds the NUL check.
 */
#include "base/text/utf8.hpp"

#include <cstdint>

#include "base/text/lossy_path.hpp"

namespace ondrel::text {

std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xc0) != 0x80) return 0;
        // Each continuation byte appends six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20ac.
        c = (c << 6) | (b & 0x3f);
    }
    // Set only on success; when 0 is returned, `out` keeps its old value.
    out = c;
    return len;
}

bool is_valid_utf8_without_nul(std::string_view s) {
    return s.find('\0') == std::string_view::npos && is_valid_utf8(s);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ondrel::text
