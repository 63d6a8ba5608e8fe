#pragma once
// JSON text written by the library's serializer straight onto the end of a string the caller builds, so
// a line made of several values is not assembled from a temporary text per value.

#include <string>

#include <nlohmann/json.hpp>

namespace ondrel::json {

// Appends what `value.dump(-1, ' ', ensure_ascii, error_handler_t::replace)` returns: the same bytes,
// invalid UTF-8 replaced by U+FFFD.
void append_dump(std::string& out, const nlohmann::ordered_json& value, bool ensure_ascii);

}  // namespace ondrel::json
