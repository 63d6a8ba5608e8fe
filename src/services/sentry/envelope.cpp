#include "services/sentry/envelope.hpp"

#include "base/json/bounded.hpp"

namespace ondrel::sentry {

namespace {

std::optional<Json> parse_object_line(std::string_view line) {
    auto value = json::parse_bounded<Json>(line);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

// The line at `pos` without its "\n"; `pos` moves past it.
std::string_view take_line(std::string_view text, std::size_t& pos) {
    const auto nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    return line;
}

}  // namespace

std::string EnvelopeItem::type() const {
    const auto it = header.find("type");
    return it != header.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Envelope> parse_envelope(std::string_view text) {
    std::size_t pos = 0;
    Envelope envelope;
    auto header = parse_object_line(take_line(text, pos));
    if (!header) return std::nullopt;
    envelope.header = std::move(*header);
    while (pos < text.size()) {
        const std::string_view header_line = take_line(text, pos);
        if (header_line.empty() && pos >= text.size()) break;  // a final line break
        auto item_header = parse_object_line(header_line);
        if (!item_header) return std::nullopt;
        EnvelopeItem item{std::move(*item_header), {}};
        const auto length = item.header.find("length");
        if (length != item.header.end()) {
            if (!length->is_number_unsigned() || length->get<std::uint64_t>() > text.size() - pos) return std::nullopt;
            const auto n = length->get<std::size_t>();
            item.payload = text.substr(pos, n);
            pos += n;
            if (pos < text.size() && text[pos] == '\n') ++pos;
        } else {
            item.payload = take_line(text, pos);
        }
        envelope.items.push_back(std::move(item));
    }
    return envelope;
}

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string serialize_envelope(const Envelope& envelope) {
    std::string out = to_json_text(envelope.header) + "\n";
    for (const auto& item : envelope.items) {
        Json header = item.header;
        header["length"] = item.payload.size();
        out += to_json_text(header) + "\n" + item.payload + "\n";
    }
    return out;
}

std::string event_envelope(const Json& event, std::string_view sent_at) {
    Envelope envelope;
    if (const auto id = event.find("event_id"); id != event.end()) envelope.header["event_id"] = *id;
    envelope.header["sent_at"] = sent_at;
    envelope.items.push_back({Json{{"type", "event"}}, to_json_text(event)});
    return serialize_envelope(envelope);
}

}  // namespace ondrel::sentry
