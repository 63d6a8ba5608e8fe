#pragma once
// Objects and arrays made with room for what they will hold. An object's members sit in a vector of
// pairs with a constant key, which growing copies (value included) instead of moving, so a record
// built key by key copies its earlier members at each growth.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace ondrel::json {

inline nlohmann::ordered_json reserved_object(std::size_t members) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
    return j;
}

inline nlohmann::ordered_json reserved_array(std::size_t elements) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    j.get_ref<nlohmann::ordered_json::array_t&>().reserve(elements);
    return j;
}

}  // namespace ondrel::json
