/*
 * Cuts PDF object text into tokens, each just a kind and a pair of offsets into the text. next()
 * hands out the tokens that peek() has scanned ahead before it scans another, and scan() moves the
 * reading position past each one. A table built at compile time sorts bytes into regular, space
 * and delimiter, which decides where names, numbers and keywords end. The functions after the
 * class turn a token's text into an integer or a decoded name.
 */
#include "commands/pdf_operations/page_ops/copying/lexer.hpp"

#include <array>

namespace ondrel::pdf::copying {

namespace {

enum CharClass : std::uint8_t { Regular, Space, Delimiter };

// Bytes not listed, those above 127 among them, stay Regular, because the zeroed array holds that
// enumerator's value.
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (const unsigned char c : {0, 9, 10, 12, 13, 32}) classes[c] = Space;
    for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = Delimiter;
    return classes;
}

constexpr auto kClasses = make_classes();

// char may be signed, so without the cast a byte above 127 could become a negative index.
std::uint8_t class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caller must have checked the character with is_hex_digit; the last line takes whatever is
// left for A to F.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of regular characters: a number where it is one, else a keyword.
TokenKind classify(std::string_view run) {
    std::size_t i = 0;
    if (run[0] == '+' || run[0] == '-') i = 1;
    std::size_t digits = 0;
    std::size_t points = 0;
    for (; i < run.size(); ++i) {
        if (is_digit(run[i])) {
            ++digits;
        } else if (run[i] == '.') {
            ++points;
        } else {
            return TokenKind::Keyword;
        }
    }
    // "+5" is an integer, "4." and "-.5" are reals, while a lone sign, a lone point and "1.2.3"
    // are keywords.
    if (digits == 0 || points > 1) return TokenKind::Keyword;
    return points == 0 ? TokenKind::Integer : TokenKind::Real;
}

// Every "#" of a name followed by two hexadecimal digits that do not stand for the null character.
bool name_escapes_sound(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '#') continue;
        // Both digits must lie inside the name: in "A#4" the # is at 1 and i + 2 equals the size
        // 3, so it fails, while "A#41" passes.
        if (i + 2 >= name.size() || !is_hex_digit(name[i + 1]) || !is_hex_digit(name[i + 2])) return false;
        if (name[i + 1] == '0' && name[i + 2] == '0') return false;
        i += 2;
    }
    return true;
}

}  // namespace

bool is_pdf_space(char c) { return class_of(c) == Space; }

Token Lexer::next() {
    if (ahead_count_ == 0) return scan();
    const Token t = ahead_[ahead_first_];
    ahead_first_ = (ahead_first_ + 1) % 2;
    --ahead_count_;
    return t;
}

// The two slots form a ring, so `ahead` can be 0 or 1. The reference points into that ring and its
// slot is used again by later scans, so a token to be kept must be copied.
const Token& Lexer::peek(std::size_t ahead) {
    while (ahead_count_ <= ahead) {
        ahead_[(ahead_first_ + ahead_count_) % 2] = scan();
        ++ahead_count_;
    }
    return ahead_[(ahead_first_ + ahead) % 2];
}

Token Lexer::scan() {
    const std::size_t n = text_.size();
    std::size_t i = position_;
    for (;;) {
        while (i < n && class_of(text_[i]) == Space) ++i;
        // A comment stops before its line break, which the next round skips as space; another
        // comment may follow, hence the loop.
        if (i < n && text_[i] == '%') {
            while (i < n && text_[i] != '\r' && text_[i] != '\n') ++i;
            continue;
        }
        break;
    }
    Token t{TokenKind::End, i, i};
    if (i >= n) {
        position_ = i;
        return t;
    }
    const char c = text_[i];
    switch (c) {
        case '(': {
            // The opening parenthesis counts too, so "(a(b)c)" ends at its last character. The
            // kind stays Bad until the match is found, which makes a string cut off by the end of
            // the text a bad token.
            int depth = 0;
            t.kind = TokenKind::Bad;
            for (; i < n; ++i) {
                const char ch = text_[i];
                if (ch == '\\') {
                    ++i;  // the escaped character, whatever it is
                } else if (ch == '(') {
                    ++depth;
                } else if (ch == ')' && --depth == 0) {
                    t.kind = TokenKind::String;
                    ++i;
                    break;
                }
            }
            // A backslash as the last character moves i past the end, so it is set back before it
            // becomes the token's end.
            if (t.kind == TokenKind::Bad) i = n;
            break;
        }
        case '<':
            if (i + 1 < n && text_[i + 1] == '<') {
                t.kind = TokenKind::DictOpen;
                i += 2;
                break;
            }
            t.kind = TokenKind::Bad;
            // Any character that is neither a hexadecimal digit nor space leaves the loop with the
            // kind still Bad.
            for (++i; i < n; ++i) {
                if (text_[i] == '>') {
                    t.kind = TokenKind::HexString;
                    ++i;
                    break;
                }
                if (!is_hex_digit(text_[i]) && class_of(text_[i]) != Space) break;
            }
            break;
        case '>':
            if (i + 1 < n && text_[i + 1] == '>') {
                t.kind = TokenKind::DictClose;
                i += 2;
            } else {
                t.kind = TokenKind::Bad;
                ++i;
            }
            break;
        case '[':
            t.kind = TokenKind::ArrayOpen;
            ++i;
            break;
        case ']':
            t.kind = TokenKind::ArrayClose;
            ++i;
            break;
        case '/': {
            // A delimiter ends the name, so "/A/B" is two names, and a slash with nothing after it
            // is an empty name.
            const std::size_t start = ++i;
            while (i < n && class_of(text_[i]) == Regular) ++i;
            t.kind = name_escapes_sound(text_.substr(start, i - start)) ? TokenKind::Name : TokenKind::Bad;
            break;
        }
        case ')':
        case '{':
        case '}':
            // PostScript braces belong in content streams, never in an object.
            t.kind = TokenKind::Bad;
            ++i;
            break;
        default:
            while (i < n && class_of(text_[i]) == Regular) ++i;
            t.kind = classify(text_.substr(t.begin, i - t.begin));
            break;
    }
    t.end = i;
    position_ = i;
    return t;
}

std::optional<std::int64_t> integer_value(std::string_view token, bool unsigned_only) {
    if (token.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (token[0] == '+' || token[0] == '-') {
        if (unsigned_only) return std::nullopt;
        negative = token[0] == '-';
        i = 1;
    }
    // Any 18 digits fit in 64 bits, so the sum below cannot overflow. Leading zeros count towards
    // the limit.
    if (i == token.size() || token.size() - i > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; i < token.size(); ++i) {
        if (!is_digit(token[i])) return std::nullopt;
        value = value * 10 + (token[i] - '0');
    }
    return negative ? -value : value;
}

std::string decoded_name(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 1; i < token.size(); ++i) {
        // "/A#42C" gives "ABC", since 4 * 16 + 2 is 66, the code of B. A # without two hexadecimal
        // digits after it is kept as it stands.
        if (token[i] == '#' && i + 2 < token.size() && is_hex_digit(token[i + 1]) && is_hex_digit(token[i + 2])) {
            out.push_back(static_cast<char>(hex_value(token[i + 1]) * 16 + hex_value(token[i + 2])));
            i += 2;
        } else {
            out.push_back(token[i]);
        }
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    // Without an escape on either side the spelling decides and no string is built; "/A#42" and
    // "/AB" match only once decoded.
    if (a.find('#') == std::string_view::npos && b.find('#') == std::string_view::npos) return a == b;
    return decoded_name(a) == decoded_name(b);
}

}  // namespace ondrel::pdf::copying
