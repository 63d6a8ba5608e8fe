#pragma once
// One PDF value read from its text: where it ends, the references inside it, and a dictionary's own
// entries. Only sound syntax is read (balanced, keys that are names and named once, references of two
// unsigned integers and "R", nesting no deeper than qpdf reads); anything else is refused, so text read
// here is copied only when a reader takes it for exactly the same value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/lexer.hpp"

namespace ondrel::pdf::copying {

struct ObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    bool operator==(const ObjectId&) const = default;
};

// "n g R" at begin..end of the text.
struct Reference {
    ObjectId id;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A dictionary entry: the text ranges of the key's name token ("/Key") and of its value.
struct DictEntry {
    std::size_t key_begin = 0;
    std::size_t key_end = 0;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

struct ParsedValue {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<Reference> references;
    // The entries of a dictionary value (of its own level only); empty for any other value.
    std::vector<DictEntry> entries;
    bool dictionary = false;
    // The keys of the dictionaries being read, kept between values so reading allocates nothing new.
    std::vector<std::string_view> scratch_keys;
};

// Reads one value from the lexer's next token on into `out` (its vectors are cleared first). False when the
// text there is not one sound value.
bool parse_value(Lexer& lexer, ParsedValue& out);

// The same for a whole text that must hold one value and nothing else but white space and comments.
bool parse_whole_value(std::string_view text, ParsedValue& out);

// A dictionary entry by its key (without the slash), or nullptr; `text` is the text `dict` was read from.
const DictEntry* find_entry(std::string_view text, const ParsedValue& dict, std::string_view key);
// The value of that entry, as text; nullopt when the entry is missing.
std::optional<std::string_view> entry_value(std::string_view text, const ParsedValue& dict, std::string_view key);

// Simple values from their text.
std::optional<ObjectId> as_reference(std::string_view value);
std::optional<std::int64_t> as_integer(std::string_view value);
std::optional<std::string> as_name(std::string_view value);  // decoded, without the slash
// An array whose items are all references.
std::optional<std::vector<ObjectId>> as_reference_array(std::string_view value);

}  // namespace ondrel::pdf::copying
