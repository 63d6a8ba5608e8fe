#pragma once
// The members of a JSON object found in its text without reading their values: each value's place, so
// that a reader takes from the text only the members it asks for, each on its own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::json {

struct PlainMember {
    std::string key;
    std::size_t offset = 0;  // the value's text, in the object's
    std::size_t size = 0;
};

// The members of the object that is the whole of `text`, in order; nullopt unless the text is plain JSON
// (as `plain_reader.hpp` reads it) nesting no deeper than the bound of `bounded.hpp`. So every value found
// parses within the bounds, to what the whole would have held.
std::optional<std::vector<PlainMember>> plain_object_members(std::string_view text);

// The member a reader of the whole takes for `key`: its last, when given twice. Null when there is none.
const PlainMember* last_member(const std::vector<PlainMember>& members, std::string_view key);

}  // namespace ondrel::json
