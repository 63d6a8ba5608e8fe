/*
 * Turns a page event into a log line. The event is scrubbed before anything is read from it; then
 * its tags give the place, its exception or message the text, and its level the severity. The
 * assembled line is cleaned once more for the log.
 */
#include "services/sentry/page_event_summary.hpp"

#include "base/scrub/scrub_log_text.hpp"
#include "services/sentry/scrub_event.hpp"

namespace ondrel::sentry {

namespace {

// Gives an empty string for a non-object, a missing key or a value of another type, so callers
// need only test for empty.
std::string text_at(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string what_happened(const Json& event) {
    const auto exception = event.find("exception");
    if (exception != event.end() && exception->is_object()) {
        const auto values = exception->find("values");
        if (values != exception->end() && values->is_array() && !values->empty()) {
            const Json& last = values->back();  // the outermost error comes last
            const std::string type = text_at(last, "type");
            const std::string value = text_at(last, "value");
            if (!type.empty() && !value.empty()) return type + ": " + value;
            // Exactly one of the two is filled here, so joining them yields that one without a
            // stray colon.
            if (!type.empty() || !value.empty()) return type + value;
        }
    }
    if (const auto message = event.find("message"); message != event.end()) {
        if (message->is_string()) return message->get<std::string>();
        if (std::string formatted = text_at(*message, "formatted"); !formatted.empty()) return formatted;
        if (std::string plain = text_at(*message, "message"); !plain.empty()) return plain;
    }
    // value() throws on anything but an object, so the event itself must be one.
    if (std::string entry = text_at(event.value("logentry", Json::object()), "message"); !entry.empty()) return entry;
    return "(no message)";
}

spdlog::level::level_enum level_of(const Json& event) {
    const std::string level = text_at(event, "level");
    if (level == "warning") return spdlog::level::warn;
    if (level == "info" || level == "log") return spdlog::level::info;
    // Any other level, a missing one included, is logged as an error.
    return spdlog::level::err;
}

}  // namespace

PageEventSummary summarize_page_event(const Json& raw) {
    const Json event = scrub_event(raw);
    std::string where;
    if (const Json tags = event.value("tags", Json::object()); tags.is_object()) {
        const std::string feature = text_at(tags, "feature");
        // The feature's value names the second tag: feature "chat" with chat_action "send" gives "
        // (chat/send)".
        const std::string action = feature.empty() ? std::string() : text_at(tags, (feature + "_action").c_str());
        where = feature.empty() ? "" : " (" + feature + (action.empty() ? "" : "/" + action) + ")";
    }
    return {level_of(event), scrub::scrub_log_text("page failure" + where + ": " + what_happened(event))};
}

}  // namespace ondrel::sentry
