#pragma once
// One member of a JSON object read from text that may not parse whole (a syntax error further on, or a
// nesting beyond the bound): the text is read only as far as it is valid, and nothing is built but the
// member itself.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ondrel::json {

// The value of `key` in the outermost object of `text` when it is a string, number, true, false or null
// and was read whole before the text stopped being valid; a key given twice counts with its last value
// read. nullopt when the text is no object, the key is missing or its value is an array or object.
std::optional<nlohmann::json> scalar_top_level_member(std::string_view text, std::string_view key);

}  // namespace ondrel::json
