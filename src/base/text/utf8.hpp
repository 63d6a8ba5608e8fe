#pragma once
// Small byte-level helpers for UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace ondrel::text {

// Decodes one UTF-8 sequence at `s[i]` (i < s.size()) into `out`; returns its length, or 0 when the
// lead byte is not one, the sequence runs past the end, or a continuation byte is missing.
std::size_t decode_utf8_at(std::string_view s, std::size_t i, char32_t& out);

// Well-formed UTF-8 by the one rule of text::is_valid_utf8 (no overlong forms, surrogates or code points
// past U+10FFFF), and no NUL either: for names and texts that go where a NUL would end them.
bool is_valid_utf8_without_nul(std::string_view s);

// Only "A".."Z" change, so the result does not depend on the locale and keeps its byte length.
std::string ascii_lower(std::string_view s);

}  // namespace ondrel::text
