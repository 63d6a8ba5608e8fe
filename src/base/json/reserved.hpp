#pragma once
// Objects and arrays made with room for what they will hold. An object's members sit in a vector of
// pairs with a constant key, which growing copies (value included) instead of moving, so a record
// built key by key copies its earlier members at each growth.

#include <cassert>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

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

// Appends a member whose key the object does not hold yet (a record's own field names), without the
// search for an earlier one that `object[key] = value` makes over every member before it.
template <class V>
void add_new_member(nlohmann::ordered_json& object, std::string_view key, V&& value) {
    auto& members =
        static_cast<nlohmann::ordered_json::object_t::Container&>(object.get_ref<nlohmann::ordered_json::object_t&>());
    assert(!object.contains(key));
    members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(std::forward<V>(value)));
}

}  // namespace ondrel::json
