#pragma once
// A request line of the headless protocol taken apart without building its arguments: they go on as their
// text, for the command to read only what it asks for.

#include <optional>
#include <string>
#include <string_view>

#include "base/json/strict_reader.hpp"

namespace ondrel {

struct PlainRequest {
    json::Json id;  // null when the line gives none
    std::string cmd;
    std::optional<std::string> window;  // absent, or not given as a string: the default
    std::optional<std::string> origin;
    std::string args_text;  // empty when the line gives no arguments
};

// The request of `line` when it is one object in plain JSON within the bounds, naming its command as a
// string and answering no dialog; nullopt for anything else, which the full reader then answers (or
// refuses) as it always has.
std::optional<PlainRequest> plain_request(std::string_view line);

}  // namespace ondrel
