/*
 * Reads one PDF value by recursive descent and records where things stand instead of building
 * them: the value's range, its references at every depth, and the entries of an outermost
 * dictionary. Callers cut the pieces they need out of the text by these offsets and hand them to
 * the as_ functions, which accept text only when it is exactly one value of their kind. The
 * offsets count from the start of the lexer's text, so they are of use only with that same text.
 */
#include "commands/pdf_operations/page_ops/copying/object_syntax.hpp"

#include <limits>

namespace ondrel::pdf::copying {

namespace {

// qpdf reads no deeper than this and warns beyond it.
constexpr int kMaxDepth = 500;

// The object of a reference's two integer tokens: a number from 1 to the largest qpdf holds, a generation
// of 16 bits.
std::optional<ObjectId> reference_id(std::string_view number_token, std::string_view generation_token) {
    // A sign is refused in both tokens, so "+5 0 R" is no reference. The range checks that follow
    // also make sure the casts to 32 and 16 bits lose nothing.
    const auto number = integer_value(number_token, true);
    const auto gen = integer_value(generation_token, true);
    if (!number || !gen || *number <= 0 || *number > std::numeric_limits<std::int32_t>::max() || *gen > 65535) {
        return std::nullopt;
    }
    return ObjectId{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*gen)};
}

// value() is given its first token already taken, and on success it leaves the lexer after the
// value's last token with end_ at that token's end. When it returns false, what was recorded so
// far is incomplete.
class Parser {
public:
    // The key list is borrowed from the output, so parsing many values into one ParsedValue reuses
    // its memory.
    Parser(Lexer& lexer, ParsedValue& out) : lexer_(lexer), out_(out), keys_(out.scratch_keys) { keys_.clear(); }

    bool value(const Token& first, int depth) {
        switch (first.kind) {
            case TokenKind::Integer: return integer_or_reference(first);
            case TokenKind::Real:
            case TokenKind::Name:
            case TokenKind::String:
            case TokenKind::HexString: end_ = first.end; return true;
            case TokenKind::Keyword: {
                const auto word = lexer_.text(first);
                end_ = first.end;
                return word == "true" || word == "false" || word == "null";
            }
            case TokenKind::ArrayOpen: return array(depth);
            case TokenKind::DictOpen: return dictionary(depth);
            default: return false;
        }
    }

    std::size_t end() const { return end_; }

private:
    bool integer_or_reference(const Token& first) {
        end_ = first.end;
        // qpdf cannot hold an integer beyond 64 bits.
        if (!integer_value(lexer_.text(first))) return false;
        // Two tokens of lookahead tell a reference from plain integers. In "[1 2 3 0 R]" the 1 is
        // followed by 2 and 3 and stands alone, as does the 2, while the 3 is followed by 0 and R.
        const Token generation = lexer_.peek(0);
        if (generation.kind != TokenKind::Integer) return true;
        const Token r = lexer_.peek(1);
        if (r.kind != TokenKind::Keyword || lexer_.text(r) != "R") return true;
        const auto id = reference_id(lexer_.text(first), lexer_.text(generation));
        if (!id) return false;
        // The generation and the R were only looked at so far; left in place, they would be read
        // as the next items.
        lexer_.next();
        lexer_.next();
        out_.references.push_back({*id, first.begin, r.end});
        end_ = r.end;
        return true;
    }

    bool array(int depth) {
        // The depth grows by one with each array or dictionary entered, so this bounds the
        // recursion and the stack it takes.
        if (depth >= kMaxDepth) return false;
        for (;;) {
            const Token item = lexer_.next();
            if (item.kind == TokenKind::ArrayClose) {
                end_ = item.end;
                return true;
            }
            // The end of the text cannot begin a value either, so an unclosed array fails here
            // instead of looping.
            if (!value(item, depth + 1)) return false;
        }
    }

    bool dictionary(int depth) {
        if (depth >= kMaxDepth) return false;
        // Inner dictionaries are checked just as strictly and their references kept, but their
        // entries are not recorded.
        const bool own_entries = depth == 0;
        // The keys of enclosing dictionaries lie below this index in the shared list, so the
        // duplicate test starts here and the closing resize drops only this dictionary's own. In
        // "<< /A << /A 1 >> >>" the inner /A is thus no duplicate.
        const std::size_t first_key = keys_.size();
        for (;;) {
            const Token key = lexer_.next();
            if (key.kind == TokenKind::DictClose) {
                end_ = key.end;
                keys_.resize(first_key);
                return true;
            }
            if (key.kind != TokenKind::Name) return false;
            const auto key_text = lexer_.text(key);
            for (std::size_t k = first_key; k < keys_.size(); ++k) {
                // A repeated key fails the whole value, however it is spelled: "/A#42" repeats
                // "/AB".
                if (same_name(keys_[k], key_text)) return false;
            }
            keys_.push_back(key_text);
            const Token first = lexer_.next();
            if (!value(first, depth + 1)) return false;
            // end_ is the end of the value just read, since value() has set it last.
            if (own_entries) out_.entries.push_back({key.begin, key.end, first.begin, end_});
        }
    }

    Lexer& lexer_;
    ParsedValue& out_;
    std::size_t end_ = 0;
    // The keys of the dictionaries being read, outermost first.
    std::vector<std::string_view>& keys_;
};

}  // namespace

bool parse_value(Lexer& lexer, ParsedValue& out) {
    out.references.clear();
    out.entries.clear();
    const Token first = lexer.next();
    out.begin = first.begin;
    out.dictionary = first.kind == TokenKind::DictOpen;
    Parser parser(lexer, out);
    const bool ok = parser.value(first, 0);
    out.end = parser.end();
    return ok;
}

bool parse_whole_value(std::string_view text, ParsedValue& out) {
    Lexer lexer(text);
    // Spaces and comments may follow the value, but any further token makes the text fail.
    return parse_value(lexer, out) && lexer.next().kind == TokenKind::End;
}

// `key` is given decoded and without its slash, and `text` must be what `dict` was parsed from.
// The pointer leads into dict.entries, so it does not outlast another parse into `dict`.
const DictEntry* find_entry(std::string_view text, const ParsedValue& dict, std::string_view key) {
    for (const auto& e : dict.entries) {
        const auto token = text.substr(e.key_begin, e.key_end - e.key_begin);
        const auto raw = token.substr(1);
        if (raw == key) return &e;
        if (raw.find('#') != std::string_view::npos && decoded_name(token) == key) return &e;
    }
    return nullptr;
}

std::optional<std::string_view> entry_value(std::string_view text, const ParsedValue& dict, std::string_view key) {
    const auto* entry = find_entry(text, dict, key);
    if (entry == nullptr) return std::nullopt;
    return text.substr(entry->value_begin, entry->value_end - entry->value_begin);
}

std::optional<ObjectId> as_reference(std::string_view value) {
    Lexer lexer(value);
    const Token n = lexer.next();
    const Token g = lexer.next();
    const Token r = lexer.next();
    if (n.kind != TokenKind::Integer || g.kind != TokenKind::Integer || r.kind != TokenKind::Keyword ||
        lexer.text(r) != "R" || lexer.next().kind != TokenKind::End) {
        return std::nullopt;
    }
    return reference_id(lexer.text(n), lexer.text(g));
}

std::optional<std::int64_t> as_integer(std::string_view value) {
    Lexer lexer(value);
    const Token t = lexer.next();
    if (t.kind != TokenKind::Integer || lexer.next().kind != TokenKind::End) return std::nullopt;
    return integer_value(lexer.text(t));
}

std::optional<std::string> as_name(std::string_view value) {
    Lexer lexer(value);
    const Token t = lexer.next();
    if (t.kind != TokenKind::Name || lexer.next().kind != TokenKind::End) return std::nullopt;
    return decoded_name(lexer.text(t));
}

std::optional<std::vector<ObjectId>> as_reference_array(std::string_view value) {
    ParsedValue parsed;
    Lexer lexer(value);
    // The bracket is only looked at, because parse_value takes the first token itself.
    if (lexer.peek().kind != TokenKind::ArrayOpen || !parse_value(lexer, parsed) ||
        lexer.next().kind != TokenKind::End) {
        return std::nullopt;
    }
    // Only references: every item between the brackets is one of them.
    std::size_t at = parsed.begin + 1;
    std::vector<ObjectId> ids;
    for (const auto& r : parsed.references) {
        // References are the only items recorded, so anything else shows up as a character in a
        // gap: "[1 0 R 5 2 0 R]" fails at the 5. A comment in a gap fails too, and an empty array
        // gives an empty list.
        for (; at < r.begin; ++at) {
            if (!is_pdf_space(value[at])) return std::nullopt;
        }
        ids.push_back(r.id);
        at = r.end;
    }
    // parsed.end lies just past the closing bracket, so the + 1 keeps the bracket out of the test.
    for (; at + 1 < parsed.end; ++at) {
        if (!is_pdf_space(value[at])) return std::nullopt;
    }
    return ids;
}

}  // namespace ondrel::pdf::copying
