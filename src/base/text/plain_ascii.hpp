#pragma once
// Runs of ASCII, and of the bytes a JSON text holds as they are (printable ASCII other than the quote and
// the backslash), read sixteen or eight at a time: nearly every text the program reads and writes (paths,
// names, ids) is such a run from end to end.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first byte from `p` on that `byte_ok` refuses, or `end`; `word_ok` answers for eight bytes at once
// whether `byte_ok` takes every one of them.
template <class WordOk, class ByteOk>
inline const char* skip_while(const char* p, const char* end, WordOk word_ok, ByteOk byte_ok) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (!word_ok(word)) break;
        p += 8;
    }
    while (p != end && byte_ok(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace plain_ascii_detail

constexpr bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

// The first byte from `p` on that is not plain, or `end`.
inline const char* skip_plain_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen at once: as signed bytes, the plain ones lie above 0x1f and below 0x7f (0x80 and up are
    // negative), and are neither the quote nor the backslash.
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i above = _mm_set1_epi8(0x7f);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        const unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, in_range)));
        if (plain != 0xffffu) return p + __builtin_ctz(~plain);
        p += 16;
    }
#endif
    return plain_ascii_detail::skip_while(p, end, plain_ascii_detail::all_plain, is_plain_ascii);
}

// The first byte from `p` on that is not ASCII, or `end`.
inline const char* skip_ascii(const char* p, const char* end) {
    return plain_ascii_detail::skip_while(
        p, end, [](std::uint64_t word) { return (word & plain_ascii_detail::kHighs) == 0; },
        [](unsigned char c) { return c < 0x80; });
}

}  // namespace ondrel::text
