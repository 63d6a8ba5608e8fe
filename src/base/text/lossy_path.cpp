#include "base/text/lossy_path.hpp"

#include <cstdint>

namespace ondrel::text {

namespace {
// Length of the well-formed UTF-8 sequence at s[i], or 0 (overlongs, surrogates and >U+10FFFF refused).
size_t valid_sequence_length(std::string_view s, size_t i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) return 1;
    auto cont = [&](size_t k, std::uint8_t lo = 0x80, std::uint8_t hi = 0xbf) {
        if (i + k >= s.size()) return false;
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        return b >= lo && b <= hi;
    };
    if (b0 >= 0xc2 && b0 <= 0xdf) return cont(1) ? 2 : 0;
    if (b0 == 0xe0) return cont(1, 0xa0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xe1 && b0 <= 0xec) || b0 == 0xee || b0 == 0xef) return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xed) return cont(1, 0x80, 0x9f) && cont(2) ? 3 : 0;
    if (b0 == 0xf0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xf1 && b0 <= 0xf3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xf4) return cont(1, 0x80, 0x8f) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Bytes to skip for one replacement: the maximal prefix of a valid sequence, at least one byte.
size_t invalid_prefix_length(std::string_view s, size_t i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    size_t need = (b0 >= 0xc2 && b0 <= 0xdf) ? 2 : (b0 >= 0xe0 && b0 <= 0xef) ? 3 : (b0 >= 0xf0 && b0 <= 0xf4) ? 4 : 1;
    size_t k = 1;
    while (k < need && i + k < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        std::uint8_t lo = 0x80, hi = 0xbf;
        if (k == 1) {
            if (b0 == 0xe0) lo = 0xa0;
            if (b0 == 0xed) hi = 0x9f;
            if (b0 == 0xf0) lo = 0x90;
            if (b0 == 0xf4) hi = 0x8f;
        }
        if (b < lo || b > hi) break;
        ++k;
    }
    return k;
}
}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = valid_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Well-formed bytes are copied a run at a time; only an ill-formed sequence ends a run.
    size_t run = 0;
    for (size_t i = 0; i < s.size();) {
        if (const size_t n = valid_sequence_length(s, i); n != 0) {
            i += n;
            continue;
        }
        out.append(s.substr(run, i - run));
        out += "\xef\xbf\xbd";
        i += invalid_prefix_length(s, i);
        run = i;
    }
    out.append(s.substr(run));
    return out;
}

std::string utf8_lossy(std::string&& bytes) {
    if (is_valid_utf8(bytes)) return std::move(bytes);
    return utf8_lossy(std::string_view(bytes));
}

}  // namespace ondrel::text
