#pragma once
// The envelope format of the crash-report service: a header line, then items, each an item-header
// line and a payload (of the header's `length` in bytes, or up to the next line break).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;

struct EnvelopeItem {
    Json header;
    std::string payload;
    std::string type() const;
};

struct Envelope {
    Json header = Json::object();
    std::vector<EnvelopeItem> items;
};

// Nothing for a text that does not follow the format.
std::optional<Envelope> parse_envelope(std::string_view text);
std::string serialize_envelope(const Envelope& envelope);

// JSON text of a value; text that is not UTF-8 is written with replacement characters.
std::string to_json_text(const Json& value);

// An envelope with one event item.
std::string event_envelope(const Json& event, std::string_view sent_at);

}  // namespace ondrel::sentry
