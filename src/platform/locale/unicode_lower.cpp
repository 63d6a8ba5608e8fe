/*
 * Lower-cases UTF-8 in one pass: ASCII bytes by arithmetic, the rest decoded and mapped one code
 * point at a time through GLib.
 */
#include "platform/locale/unicode_lower.hpp"

#include <glib.h>

namespace ondrel::text {

std::string to_lower_unicode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++p;
            continue;
        }
        const gunichar ch = g_utf8_get_char_validated(p, end - p);
        if (ch == static_cast<gunichar>(-1) || ch == static_cast<gunichar>(-2)) {
            // Only one byte is copied and decoding resumes at the next, so a valid character right
            // after a bad byte is still lower-cased.
            out.push_back(*p++);
            continue;
        }
        // U+0130 lower-cases to "i" followed by a combining dot above, whatever the locale.
        if (ch == 0x130) {
            // Two bytes become three here, so the result may outgrow the reserved size.
            out += "i\xcc\x87";
        } else {
            char buf[6];
            const gint n = g_unichar_to_utf8(g_unichar_tolower(ch), buf);
            out.append(buf, static_cast<std::size_t>(n));
        }
        p = g_utf8_next_char(p);
    }
    return out;
}

}  // namespace ondrel::text
