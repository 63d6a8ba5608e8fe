/*
 * Turns an answer into a plain JSON value, parsing written text back and giving null when that
 * parse fails.
 */
#include "platform/shell/page_calls.hpp"

#include "base/json/bounded.hpp"

namespace ondrel {

nlohmann::ordered_json value_of(const CommandAnswer& answer) {
    if (!answer.written) return answer.value;
    auto value = json::parse_bounded<nlohmann::ordered_json>(json::written_text(*answer.written));
    return value ? std::move(*value) : nlohmann::ordered_json();
}

}  // namespace ondrel
