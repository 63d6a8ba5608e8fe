/*
 * Checks the reader of PDF value text that decides what may be copied as written: sound values
 * must be accepted with their references found, and doubtful ones refused. Each test hands literal
 * text to parse_whole_value and inspects the ParsedValue it fills, whose positions are offsets
 * into that same text. The last test cuts entries out by those offsets and passes the pieces to
 * the as_ readers. No PDF is opened and qpdf is not run, so what qpdf accepts is written into the
 * tables by hand.
 */
#include "commands/pdf_operations/page_ops/copying/object_syntax.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ondrel::pdf::copying {
namespace {

struct Ref {
    std::uint32_t number;
    std::uint16_t generation;
    // Lets EXPECT_EQ compare whole vectors of references.
    bool operator==(const Ref&) const = default;
};

// Drops the offsets and keeps the order of the parsed references, so a row's refs must be listed
// in the order they stand in the text.
std::vector<Ref> references_of(const ParsedValue& parsed) {
    std::vector<Ref> refs;
    for (const auto& r : parsed.references) refs.push_back({r.id.number, r.id.generation});
    return refs;
}

// Values read whole: where each ends, and the references found in it (none inside strings, comments or
// names), against what qpdf takes them for.
TEST(ObjectSyntax, ReadsSoundValuesAndTheirReferences) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Ref> refs;
    };
    // In the first row 1, 2 and 6 stay plain integers, because only 3 0 R and 4 5 R complete a
    // reference. In the row of names, /1 is a key, so the 2 after it starts the reference 2 0 R.
    const std::vector<Case> cases = {
        {"references among integers", "[1 2 3 0 R 4 5 R 6]", {{3, 0}, {4, 5}}},
        {"a generation above 0", "<< /A 12 65535 R >>", {{12, 65535}}},
        {"escaped and nested parentheses", "[(a\\) 1 0 R (b) c) (x(y(2 0 R)z)) 3 0 R]", {{3, 0}}},
        {"a backslash before the closing parenthesis", "[(a\\\\) 4 0 R]", {{4, 0}}},
        {"a comment hides the rest of its line", "[1 % ] 9 0 R\n 2 0 R]", {{2, 0}}},
        {"a comment ended by a carriage return", "<< /K % x\r7 0 R >>", {{7, 0}}},
        {"names with escapes and names that look like numbers", "<< /A#20B 1 /1 2 0 R /R 5 >>", {{2, 0}}},
        {"a hexadecimal string with white space", "[<48 65\n6c> 8 0 R]", {{8, 0}}},
        {"a reference as the whole value", "10 0 R", {{10, 0}}},
        {"reals, booleans and null", "[-.5 +3. 0.25 true false null]", {}},
        {"nested dictionaries and arrays", "<< /A [<< /B [[1 0 R]] >>] /C << /D 2 0 R >> >>", {{1, 0}, {2, 0}}},
        {"no white space between tokens", "<</A[1 0 R/B]/C(x)/D<41>>>", {{1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedValue parsed;
        ASSERT_TRUE(parse_whole_value(c.text, parsed));
        EXPECT_EQ(parsed.begin, 0u);
        // No row has white space around its value, so the value must span the text exactly: 0 to 6
        // for "10 0 R".
        EXPECT_EQ(parsed.end, c.text.size());
        EXPECT_EQ(references_of(parsed), c.refs);
        for (const auto& r : parsed.references) {
            // The end offset is exclusive, one past the R.
            EXPECT_EQ(c.text.substr(r.begin, r.end - r.begin).back(), 'R');
        }
    }
}

// What qpdf reads only with a warning, or not at all, is refused, so no such text is ever copied.
TEST(ObjectSyntax, RefusesWhatQpdfWouldRepair) {
    // Keys are compared after their escapes are decoded: #41 is the letter A, so /A and /#41 are
    // the same key. Generation 65536 is one above the 65535 accepted in the sound values.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a key named twice", "<< /A 1 /A 2 >>"},
        {"a key named twice, once escaped", "<< /A 1 /#41 2 >>"},
        {"a key without a value", "<< /A >>"},
        {"a key that is not a name", "<< (A) 1 >>"},
        {"a stray # in a name", "<< /A#2 1 >>"},
        {"a name standing for the null character", "<< /A#00 1 >>"},
        {"an unknown keyword", "[1 foo]"},
        {"R without two integers", "[1 R]"},
        {"a signed object number", "[+1 0 R]"},
        {"object number 0", "[0 0 R]"},
        {"a generation too large", "[1 65536 R]"},
        {"a bad character in a hexadecimal string", "<4G>"},
        {"an unbalanced parenthesis", "(a(b)"},
        {"a lone closing parenthesis", "[a)]"},
        {"an unclosed array", "[1 2"},
        {"an unclosed dictionary", "<< /A 1"},
        {"a lone >", "[1 > 2]"},
        {"braces", "[{1}]"},
        {"a number with two points", "[1.2.3]"},
        {"an integer too long to hold", "[1234567890123456789]"},
        {"two values", "1 2"},
        {"an object header", "1 0 obj"},
    };
    for (const auto& [name, text] : cases) {
        ParsedValue parsed;
        EXPECT_FALSE(parse_whole_value(text, parsed)) << name;
    }
}

// qpdf reads no more than 500 levels of arrays and dictionaries.
TEST(ObjectSyntax, NestingIsBounded) {
    // Depth 2 gives "[[]]", so the text is sound at either depth and only the limit can refuse it.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    ParsedValue parsed;
    EXPECT_TRUE(parse_whole_value(nested(500), parsed));
    EXPECT_FALSE(parse_whole_value(nested(501), parsed));
}

// A dictionary's own entries by key, the escaped spelling found under the name it stands for.
TEST(ObjectSyntax, FindsADictionarysOwnEntries) {
    const std::string text = "<< /Type /Page /Kids [1 0 R 2 0 R] /Len#67th 12 /Sub << /Type /X >> >>";
    ParsedValue parsed;
    ASSERT_TRUE(parse_whole_value(text, parsed));
    ASSERT_TRUE(parsed.dictionary);
    // Type, Kids, Length and Sub; the /Type inside /Sub belongs to the inner dictionary and is not
    // counted.
    EXPECT_EQ(parsed.entries.size(), 4u);
    // The offsets only fit the text that was parsed, so both calls use the same string.
    const auto value = [&](std::string_view key) -> std::string {
        const auto* e = find_entry(text, parsed, key);
        return e == nullptr ? "<none>" : text.substr(e->value_begin, e->value_end - e->value_begin);
    };
    EXPECT_EQ(value("Type"), "/Page");
    EXPECT_EQ(value("Length"), "12");
    EXPECT_EQ(value("Sub"), "<< /Type /X >>");
    // X occurs only as a value, never as a key.
    EXPECT_EQ(value("X"), "<none>");
    EXPECT_EQ(as_name(value("Type")), "Page");
    EXPECT_EQ(as_integer(value("Length")), 12);
    const auto kids = as_reference_array(value("Kids"));
    ASSERT_TRUE(kids);
    EXPECT_EQ(kids->size(), 2u);
    EXPECT_EQ((*kids)[1], (ObjectId{2, 0}));
    // One element that is not a reference, be it an integer or a nested array, refuses the whole
    // array.
    EXPECT_FALSE(as_reference_array("[1 0 R 5]"));
    EXPECT_FALSE(as_reference_array("[1 0 R [2 0 R]]"));
    // White space around a reference is allowed, but a further token after it is not.
    EXPECT_EQ(as_reference(" 7 3 R "), (ObjectId{7, 3}));
    EXPECT_FALSE(as_reference("7 3 R 1"));
}

}  // namespace
}  // namespace ondrel::pdf::copying
