#pragma once
// Request records that the page may send as an object or as an array of the values in field order.

#include <span>
#include <string_view>

#include "base/json/strict_reader.hpp"

namespace ondrel::json {

// The object form of `value`: an object as it is, an array turned into one by position. Anything else
// fails with "invalid type: …, expected struct <Name>"; a short array with "invalid length n, expected
// struct <Name> with k elements".
Json record_object(const Json& value, std::string_view record_name, std::span<const std::string_view> keys);

}  // namespace ondrel::json
