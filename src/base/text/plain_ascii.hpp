#pragma once
// Runs of ASCII, and of the bytes a JSON text holds as they are (printable ASCII other than the quote and
// the backslash), read eight at a time: nearly every text the program reads and writes (paths, names,
// ids) is such a run from end to end.

#include <cstdint>
#include <cstring>

namespace ondrel::text {

namespace plain_ascii_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes is zero; exact for the word as a whole.
constexpr bool has_zero_byte(std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

constexpr bool all_plain(std::uint64_t v) {
    const bool below_space = ((v - kOnes * 0x20) & ~v & kHighs) != 0;
    const bool above_tilde = (((v + kOnes * (0x7f - 0x7e)) | v) & kHighs) != 0;
    return !below_space && !above_tilde && !has_zero_byte(v ^ (kOnes * '"')) && !has_zero_byte(v ^ (kOnes * '\\'));
}

}  // namespace plain_ascii_detail

constexpr bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

// The first byte from `p` on that is not plain, or `end`.
inline const char* skip_plain_ascii(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (!plain_ascii_detail::all_plain(word)) break;
        p += 8;
    }
    while (p != end && is_plain_ascii(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The first byte from `p` on that is not ASCII, or `end`.
inline const char* skip_ascii(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & plain_ascii_detail::kHighs) != 0) break;
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p) < 0x80) ++p;
    return p;
}

}  // namespace ondrel::text
