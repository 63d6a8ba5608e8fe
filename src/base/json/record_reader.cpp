/*
 * Brings a record sent in either of two shapes into object form, so that later reads can go by
 * key.
 */
#include "base/json/record_reader.hpp"

#include <fmt/format.h>

namespace ondrel::json {

Json record_object(const Json& value, std::string_view record_name, std::span<const std::string_view> keys) {
    if (value.is_object()) return value;
    if (!value.is_array()) throw_invalid_type(value, fmt::format("struct {}", record_name));
    if (value.size() < keys.size()) {
        throw ReadError(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), record_name,
                                    keys.size()));
    }
    // Both length checks together leave the sizes equal, so the loop below indexes within range:
    // keys "a" and "b" with [1,2] give {"a":1,"b":2}.
    if (value.size() > keys.size()) {
        throw ReadError(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    Json object = Json::object();
    for (std::size_t i = 0; i < keys.size(); ++i) object[std::string(keys[i])] = value[i];
    return object;
}

}  // namespace ondrel::json
