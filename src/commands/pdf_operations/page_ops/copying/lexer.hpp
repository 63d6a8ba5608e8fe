#pragma once
// The tokens of PDF's object syntax, read strictly: anything qpdf would read only with a warning (a stray
// "#" in a name, a bad character in a hexadecimal string, a lone ")" or ">") is a bad token, so the text of
// an object is copied only when it is exactly what a reader takes it for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::pdf::copying {

enum class TokenKind : std::uint8_t {
    End,  // no more text
    Bad,
    Integer,
    Real,
    Name,
    String,     // ( ... ) with its parentheses
    HexString,  // < ... >
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    Keyword,  // true, false, null, R, obj, stream, ... and any other run of regular characters
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_pdf_space(char c);

class Lexer {
public:
    explicit Lexer(std::string_view text, std::size_t position = 0) : text_(text), position_(position) {}

    Token next();
    // The token after the next `ahead` ones, without taking any (0: the next one).
    const Token& peek(std::size_t ahead = 0);
    // Where the next token would be looked for.
    std::size_t position() const { return ahead_count_ > 0 ? ahead_[ahead_first_].begin : position_; }
    std::string_view text() const { return text_; }
    std::string_view text(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }

private:
    Token scan();

    std::string_view text_;
    std::size_t position_;
    Token ahead_[2];
    std::size_t ahead_first_ = 0;
    std::size_t ahead_count_ = 0;
};

// An integer token's value; nullopt for a sign where `unsigned_only`, or more digits than 18.
std::optional<std::int64_t> integer_value(std::string_view token, bool unsigned_only = false);

// A name token ("/Name") as the name it stands for, its "#xx" escapes decoded, without the slash.
std::string decoded_name(std::string_view token);

// Whether two name tokens name the same name.
bool same_name(std::string_view a, std::string_view b);

}  // namespace ondrel::pdf::copying
