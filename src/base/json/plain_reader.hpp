#pragma once
// JSON as nearly every caller writes it, read without the library's lexer: texts with no escape and no
// control character in well-formed UTF-8, integers of at most 18 digits, the three literals, objects and
// arrays. Anything else, a syntax error among it, makes the reader give up: the caller then has the
// library read the text again from its start, for the library's own value or error. So a handler is
// told here exactly what the library's reader would tell it, in the same order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text/lossy_path.hpp"
#include "base/text/plain_ascii.hpp"

namespace ondrel::json {

namespace plain_reader_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skip_space() {
        while (p_ != end_ && is_space(*p_)) ++p_;
    }
    bool at_end() const { return p_ == end_; }
    const char* at() const { return p_; }
    char peek() const { return *p_; }
    void advance() { ++p_; }

    // At an opening quote: the text up to its closing quote.
    bool text(std::string& out) {
        const char* start = ++p_;
        bool ascii = true;
        for (;; ++p_) {
            p_ = text::skip_plain_ascii(p_, end_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c == '\\' || c < 0x20) return false;
            if (c >= 0x80) ascii = false;
        }
        const std::string_view s(start, static_cast<std::size_t>(p_ - start));
        if (!ascii && !text::is_valid_utf8(s)) return false;
        out.assign(s);
        ++p_;
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // An integer without fraction or exponent, short enough for either integer type.
    bool integer(bool& negative, std::uint64_t& value) {
        negative = *p_ == '-';
        if (negative) ++p_;
        const char* digits = p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
        if (p_ - digits > 18) return false;
        value = 0;
        for (const char* d = digits; d != p_; ++d) value = value * 10 + static_cast<std::uint64_t>(*d - '0');
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

}  // namespace plain_reader_detail

using PlainCursor = plain_reader_detail::Cursor;

// One value from the cursor on (space before it passed over), the cursor left just after it; true when
// every callback of `handler` (the library's SAX interface) answered true. False leaves the handler
// part-way, to be thrown away.
template <class Handler>
bool read_plain_value(PlainCursor& in, Handler& handler) {
    constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
    std::string open;  // '{' or '[' for each container not yet closed
    std::string s;
    // After '{' or ',' in an object: the key, its colon.
    const auto key = [&]() -> bool {
        in.skip_space();
        if (in.at_end() || in.peek() != '"' || !in.text(s) || !handler.key(s)) return false;
        in.skip_space();
        if (in.at_end() || in.peek() != ':') return false;
        in.advance();
        return true;
    };
    for (;;) {
        // A value is due.
        in.skip_space();
        if (in.at_end()) return false;
        switch (in.peek()) {
            case '{':
                in.advance();
                if (!handler.start_object(kUnknownSize)) return false;
                in.skip_space();
                if (!in.at_end() && in.peek() == '}') {
                    in.advance();
                    if (!handler.end_object()) return false;
                    break;
                }
                open += '{';
                if (!key()) return false;
                continue;
            case '[':
                in.advance();
                if (!handler.start_array(kUnknownSize)) return false;
                in.skip_space();
                if (!in.at_end() && in.peek() == ']') {
                    in.advance();
                    if (!handler.end_array()) return false;
                    break;
                }
                open += '[';
                continue;
            case '"':
                if (!in.text(s) || !handler.string(s)) return false;
                break;
            case 't':
                if (!in.literal("true") || !handler.boolean(true)) return false;
                break;
            case 'f':
                if (!in.literal("false") || !handler.boolean(false)) return false;
                break;
            case 'n':
                if (!in.literal("null") || !handler.null()) return false;
                break;
            default: {
                bool negative = false;
                std::uint64_t value = 0;
                if (!in.integer(negative, value)) return false;
                const bool told = negative ? handler.number_integer(-static_cast<std::int64_t>(value))
                                           : handler.number_unsigned(value);
                if (!told) return false;
                break;
            }
        }
        // A value has ended: close what it ends, until a comma asks for the next one.
        for (;;) {
            if (open.empty()) return true;
            in.skip_space();
            if (in.at_end()) return false;
            const char c = in.peek();
            in.advance();
            if (c == ',') {
                if (open.back() == '{' && !key()) return false;
                break;
            }
            if (c == (open.back() == '{' ? '}' : ']')) {
                open.pop_back();
                if (!(c == '}' ? handler.end_object() : handler.end_array())) return false;
                continue;
            }
            return false;
        }
    }
}

// True when the whole text was one value read as `read_plain_value` reads it.
template <class Handler>
bool read_plain_json(std::string_view text, Handler& handler) {
    PlainCursor in(text);
    if (!read_plain_value(in, handler)) return false;
    in.skip_space();
    return in.at_end();
}

}  // namespace ondrel::json
