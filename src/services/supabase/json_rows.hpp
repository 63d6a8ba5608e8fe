#pragma once
// Reading backend answers that are arrays of row objects, where a key given twice in a row is an error.

#include <optional>
#include <string_view>
#include <vector>

#include "base/json/strict_reader.hpp"

namespace ondrel {

// The rows of a JSON array of objects; nullopt when the text is no such array or a row repeats a key.
std::optional<std::vector<json::Json>> parse_row_array(std::string_view body);

}  // namespace ondrel
