/*
 * Turns one manifest record into indented JSON and reads it back, stopping at the first error with
 * its position. parse_manifest_entry puts a Cursor over the bytes and picks the object or the
 * array form by the first character; both forms hand their values to read_field, which takes one
 * value from the cursor and stores it in the entry. The cursor moves forward only, so a helper
 * relies on where the previous one stopped. Failures travel as a thrown ParseFailure, which
 * parse_manifest_entry catches and returns as text.
 */
#include "services/sidecar_store/manifest.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text/lossy_path.hpp"

namespace ondrel::sidecar {

namespace {

// Thrown by the cursor, so the helpers between it and parse_manifest_entry need not pass errors
// upwards. The message already contains the position.
struct ParseFailure {
    std::string message;
};

// One scalar or composite value as far as the manifest reader needs to know it.
struct Value {
    // Integer and Float are told apart by spelling: 1.0 and 1e0 are Float, so they are refused
    // where an integer is expected.
    enum class Kind { Null, Boolean, Integer, Float, String, Sequence, Map } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // the string's decoded text, or a number's literal text
};

// A strict JSON reader over text that knows its line and column, as the error texts need them.
class Cursor {
public:
    // Keeps a view and no copy, so the text must outlive the cursor.
    explicit Cursor(std::string_view s) : s_(s) {}

    [[noreturn]] void fail_here(const std::string& message) const {
        throw ParseFailure{fmt::format("{} at line {} column {}", message, line_, column_)};
    }

    bool at_end() const { return pos_ >= s_.size(); }
    // Needs at_end() to be false, and so does bump: neither checks the bounds.
    char peek() const { return s_[pos_]; }
    void bump() {
        // Columns count bytes, so a two-byte UTF-8 character advances the column by two. After a
        // line break the column is 0 until the next byte is consumed.
        if (s_[pos_] == '\n') {
            ++line_;
            column_ = 0;
        } else {
            ++column_;
        }
        ++pos_;
    }
    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) bump();
    }
    // Fails at the offending character, counting it in the column.
    [[noreturn]] void fail_at_next(const std::string& message) {
        // At the end of input there is nothing to count and the position stays put. In {"a" 1 the
        // digit is the sixth byte, so the missing colon is reported at column 6.
        if (!at_end()) bump();
        fail_here(message);
    }

    // Leaves the cursor just after the value. Objects and arrays are checked for syntax but their
    // contents are dropped: no manifest field holds one, and the kind is enough for a type error.
    Value value() {
        skip_space();
        if (at_end()) fail_here("EOF while parsing a value");
        switch (peek()) {
            case '{': skip_composite('{', '}'); return {Value::Kind::Map, false, {}};
            case '[': skip_composite('[', ']'); return {Value::Kind::Sequence, false, {}};
            case '"': return {Value::Kind::String, false, string()};
            case 't': literal("true"); return {Value::Kind::Boolean, true, {}};
            case 'f': literal("false"); return {Value::Kind::Boolean, false, {}};
            case 'n': literal("null"); return {Value::Kind::Null, false, {}};
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
                fail_at_next("expected value");
        }
    }

    // Expects the cursor on the opening quote, which is skipped unchecked, and returns the text
    // with its escapes decoded.
    std::string string() {
        bump();  // opening quote
        std::string out;
        while (true) {
            if (at_end()) fail_here("EOF while parsing a string");
            const char c = peek();
            if (c == '"') {
                bump();
                break;
            }
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and pass for a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c != '\\') {
                out.push_back(c);
                bump();
                continue;
            }
            bump();
            if (at_end()) fail_here("EOF while parsing a string");
            const char e = peek();
            // Consumed before it is judged, so that fail_here counts a bad escape letter in the
            // column.
            bump();
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': append_code_point(out); break;
                default: fail_here("invalid escape");
            }
        }
        // Checked once over the decoded text, after the closing quote, so the error names the
        // position of that quote and not of the bad byte.
        if (!text::is_valid_utf8(out)) fail_here("invalid unicode code point");
        return out;
    }

private:
    // Takes exactly four hex digits of either case, four bits each: 00e9 becomes 0xE9.
    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) fail_here("EOF while parsing a string");
            const char c = peek();
            bump();
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail_here("invalid escape");
        }
        return v;
    }

    // Called once the backslash and the u are consumed. Joins a surrogate pair into one code point
    // before encoding, because UTF-8 has no form for a single half.
    void append_code_point(std::string& out) {
        unsigned cp = hex4();
        // A low half is valid only after a high one, so it cannot come first.
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (at_end() || peek() != '\\') fail_here("unexpected end of hex escape");
            bump();
            if (at_end() || peek() != 'u') fail_here("unexpected end of hex escape");
            bump();
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
            // Each half carries ten bits, counted from 0x10000. D83D followed by DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch below writes as F0
            // 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // Picks the shortest form that fits: 0x41 takes one byte, 0xE9 two (C3 A9) and 0x20AC
        // three (E2 82 AC).
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Compares the letters of the word and leaves what follows to the caller: truex passes here,
    // and the x then fails where a comma or closing bracket is expected.
    void literal(std::string_view word) {
        for (const char c : word) {
            if (at_end()) fail_here("EOF while parsing a value");
            if (peek() != c) fail_at_next("expected ident");
            bump();
        }
    }

    bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

    // Keeps the spelling instead of a numeric value, so the field that uses the number judges its
    // range and error texts can quote it as written.
    Value number() {
        const std::size_t start = pos_;
        bool integer = true;
        if (peek() == '-') bump();
        if (!digit_next()) fail_at_next("invalid number");
        if (peek() == '0') {
            // A leading zero must be the whole integer part: 0.5 passes and 05 fails.
            bump();
            if (digit_next()) fail_at_next("invalid number");
        } else {
            while (digit_next()) bump();
        }
        if (!at_end() && peek() == '.') {
            integer = false;
            bump();
            if (!digit_next()) fail_at_next("invalid number");
            while (digit_next()) bump();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            bump();
            if (!at_end() && (peek() == '+' || peek() == '-')) bump();
            if (!digit_next()) fail_at_next("invalid number");
            while (digit_next()) bump();
        }
        return {integer ? Value::Kind::Integer : Value::Kind::Float, false,
                std::string(s_.substr(start, pos_ - start))};
    }

    // Used for values nobody keeps, such as those of unknown fields. They must still be valid
    // JSON, or the manifest is refused. Members are read through value(), which comes back here
    // for nested ones; repeated keys inside are not noticed.
    void skip_composite(char open, char close) {
        bump();
        skip_space();
        // The empty form is settled here, so inside the loop a closing bracket is accepted only
        // after a value. A comma just before it fails, as in [1,].
        if (!at_end() && peek() == close) {
            bump();
            return;
        }
        while (true) {
            if (open == '{') {
                skip_space();
                if (at_end()) fail_here("EOF while parsing an object");
                if (peek() != '"') fail_at_next("key must be a string");
                string();
                skip_space();
                if (at_end()) fail_here("EOF while parsing an object");
                if (peek() != ':') fail_at_next("expected `:`");
                bump();
            }
            value();
            skip_space();
            if (at_end()) fail_here(open == '{' ? "EOF while parsing an object" : "EOF while parsing a list");
            if (peek() == ',') {
                bump();
                continue;
            }
            if (peek() == close) {
                bump();
                return;
            }
            fail_at_next(open == '{' ? "expected `,` or `}`" : "expected `,` or `]`");
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 0;
};

std::string describe(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Boolean: return fmt::format("boolean `{}`", v.boolean);
        case Value::Kind::Integer: return fmt::format("integer `{}`", v.text);
        case Value::Kind::Float: return fmt::format("floating point `{}`", v.text);
        case Value::Kind::String:
            // Dumping through the JSON library puts quotes and escapes back, so a text with a line
            // break still fits on one line of the error.
            return "string " + nlohmann::json(v.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case Value::Kind::Sequence: return "sequence";
        case Value::Kind::Map: return "map";
    }
    return "value";
}

// The order is a contract: read_field switches on these indexes, read_object lists the required
// ones by number, and read_array expects its values in this order. Inserting a field in the middle
// shifts all three.
constexpr std::array<std::string_view, 8> kFields = {"content_hash",     "classification", "schema_version",
                                                     "envelope_version", "has_json",       "has_md",
                                                     "created_at",       "updated_at"};

// Reads one field's value at the cursor into the entry.
void read_field(Cursor& c, std::size_t index, ManifestEntry& e) {
    // Consumed before its type is judged, so a type error names the position where the value ends.
    const Value v = c.value();
    // Leaves by the exception of fail_here, so the code after a call to it is not reached.
    const auto wrong = [&](std::string_view expected) {
        c.fail_here(fmt::format("invalid type: {}, expected {}", describe(v), expected));
    };
    switch (index) {
        case 0:
        case 6:
        case 7: {
            // The two timestamps are taken as plain text; their format is not checked here.
            if (v.kind != Value::Kind::String) wrong("a string");
            (index == 0 ? e.content_hash : index == 6 ? e.created_at : e.updated_at) = v.text;
            return;
        }
        case 1:
        case 2: {
            auto& slot = index == 1 ? e.classification : e.schema_version;
            // An explicit null reads the same as a field left out, though read_object still counts
            // the field as seen.
            if (v.kind == Value::Kind::Null) {
                slot.reset();
            } else if (v.kind == Value::Kind::String) {
                slot = v.text;
            } else {
                wrong("a string");
            }
            return;
        }
        case 3: {
            if (v.kind != Value::Kind::Integer) wrong("i64");
            std::int64_t n = 0;
            const auto [ptr, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), n);
            // number() has already checked the digits, so what fails here is the range:
            // 9223372036854775807 is accepted and 9223372036854775808 is not.
            if (ec != std::errc() || ptr != v.text.data() + v.text.size()) {
                c.fail_here(fmt::format("invalid value: integer `{}`, expected i64", v.text));
            }
            e.envelope_version = n;
            return;
        }
        // Reached with indexes 4 and 5; both callers keep the index below 8.
        default: {
            if (v.kind != Value::Kind::Boolean) wrong("a boolean");
            (index == 4 ? e.has_json : e.has_md) = v.boolean;
            return;
        }
    }
}

// Expects the cursor on the opening brace. Fields may come in any order, and a name outside
// kFields has its value skipped, so a manifest with extra fields still loads.
ManifestEntry read_object(Cursor& c) {
    ManifestEntry e;
    std::array<bool, 8> seen{};
    c.bump();  // '{'
    c.skip_space();
    bool first = true;
    while (true) {
        c.skip_space();
        if (c.at_end()) c.fail_here("EOF while parsing an object");
        if (c.peek() == '}') {
            if (!first) c.fail_at_next("trailing comma");
            c.bump();
            break;
        }
        if (c.peek() != '"') c.fail_at_next("key must be a string");
        const std::string key = c.string();
        // Stays at 8 for a name that is not in the table.
        std::size_t index = kFields.size();
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (kFields[i] == key) index = i;
        }
        // Tested before the second value is read. Unknown names may repeat, as they have no slot
        // in seen.
        if (index < kFields.size() && seen[index]) c.fail_here(fmt::format("duplicate field `{}`", key));
        c.skip_space();
        if (c.at_end()) c.fail_here("EOF while parsing an object");
        if (c.peek() != ':') c.fail_at_next("expected `:`");
        c.bump();
        if (index < kFields.size()) {
            read_field(c, index, e);
            seen[index] = true;
        } else {
            c.value();
        }
        first = false;
        c.skip_space();
        if (c.at_end()) c.fail_here("EOF while parsing an object");
        if (c.peek() == ',') {
            c.bump();
            c.skip_space();
            if (!c.at_end() && c.peek() == '}') c.fail_at_next("trailing comma");
            continue;
        }
        if (c.peek() == '}') {
            c.bump();
            break;
        }
        c.fail_at_next("expected `,` or `}`");
    }
    // Indexes 1 and 2 are not required, because the writer leaves out an absent classification or
    // schema version. The first gap in field order is the one reported.
    for (const std::size_t required : {0u, 3u, 4u, 5u, 6u, 7u}) {
        if (!seen[required]) c.fail_here(fmt::format("missing field `{}`", kFields[required]));
    }
    return e;
}

// The positional form: the eight values in field order.
ManifestEntry read_array(Cursor& c) {
    // Expects the cursor on the opening bracket. Without names no position can be skipped: an
    // absent classification or schema version has to be written as null.
    ManifestEntry e;
    c.bump();  // '['
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        c.skip_space();
        if (c.at_end()) c.fail_here("EOF while parsing a list");
        // Looked for before the comma, so i is the number of values already read: an array holding
        // one string fails with invalid length 1.
        if (c.peek() == ']') {
            c.bump();
            c.fail_here(fmt::format("invalid length {}, expected struct ManifestEntry with 8 elements", i));
        }
        if (i > 0) {
            if (c.peek() != ',') c.fail_at_next("expected `,` or `]`");
            c.bump();
        }
        read_field(c, i, e);
    }
    c.skip_space();
    if (c.at_end()) c.fail_here("EOF while parsing a list");
    // A ninth value is refused here, at the comma before it.
    if (c.peek() != ']') c.fail_at_next("trailing characters");
    c.bump();
    return e;
}

}  // namespace

std::string serialize_manifest_entry(const ManifestEntry& e) {
    // The ordered type writes the fields in the order of insertion; the plain json type would sort
    // them by name.
    nlohmann::ordered_json j;
    j["content_hash"] = e.content_hash;
    if (e.classification) j["classification"] = *e.classification;
    if (e.schema_version) j["schema_version"] = *e.schema_version;
    j["envelope_version"] = e.envelope_version;
    j["has_json"] = e.has_json;
    j["has_md"] = e.has_md;
    j["created_at"] = e.created_at;
    j["updated_at"] = e.updated_at;
    // With the replace handler, invalid UTF-8 in a field becomes the replacement character; the
    // default handler would throw.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<ManifestEntry, std::string> parse_manifest_entry(std::string_view bytes) {
    Cursor c(bytes);
    try {
        c.skip_space();
        if (c.at_end()) c.fail_here("EOF while parsing a value");
        ManifestEntry entry;
        if (c.peek() == '{') {
            entry = read_object(c);
        } else if (c.peek() == '[') {
            entry = read_array(c);
        } else {
            // Read in full first, so a malformed scalar gives its syntax error and a well-formed
            // one the type error.
            const Value v = c.value();
            c.fail_here(fmt::format("invalid type: {}, expected struct ManifestEntry", describe(v)));
        }
        // White space may follow the record, but a second record may not.
        c.skip_space();
        if (!c.at_end()) c.fail_at_next("trailing characters");
        return entry;
    } catch (const ParseFailure& f) {
        // Other exceptions, such as a failed allocation, pass through to the caller.
        return std::unexpected(f.message);
    }
}

}  // namespace ondrel::sidecar
