/*
 * Takes serialised envelopes and breadcrumbs from the page and checks them before acting on them.
 * An envelope is parsed, its event items are collected and logged as one-line summaries, and an
 * active client then captures each event or passes on an envelope that had none. Breadcrumbs go to
 * the client once their shape has been checked, and without a client they are accepted and not
 * recorded.
 */
#include "services/sentry/page_bridge.hpp"

#include <spdlog/spdlog.h>

#include "base/json/bounded.hpp"

#include "services/sentry/client.hpp"
#include "services/sentry/envelope.hpp"
#include "services/sentry/page_event_summary.hpp"

namespace ondrel::sentry {

Status forward_page_envelope(std::string_view text) {
    const auto envelope = parse_envelope(text);
    if (!envelope) return fail(AppError::serialization("crash-report envelope is malformed"));
    std::vector<Json> events;
    for (const auto& item : envelope->items) {
        if (item.type() != "event") continue;
        // All events are parsed before the first is logged or captured, so one bad item among
        // several rejects the envelope with nothing half done.
        auto event = json::parse_bounded<Json>(item.payload);
        if (!event || !event->is_object())
            return fail(AppError::serialization("crash-report event is not a JSON object"));
        events.push_back(std::move(*event));
    }
    // The page's failures reach the log whether or not reports leave the machine.
    for (const auto& event : events) {
        const PageEventSummary summary = summarize_page_event(event);
        spdlog::log(summary.level, "{}", summary.text);
    }
    const auto client = current_client();
    if (!client || !client->is_active()) return {};
    if (events.empty()) {
        client->send_envelope(std::string(text));
        return {};
    }
    // The event is sent in an envelope of its own; items beside it (attachments) would pass unscrubbed.
    for (auto& event : events) client->capture_event(std::move(event));
    return {};
}

Status add_page_breadcrumb(const Json& breadcrumb) {
    if (!breadcrumb.is_object()) return fail(AppError::serialization("breadcrumb is not a JSON object"));
    if (const auto client = current_client()) client->add_breadcrumb(breadcrumb);
    return {};
}

Status add_page_breadcrumbs(const Json& breadcrumbs) {
    if (!breadcrumbs.is_array()) return fail(AppError::serialization("breadcrumbs are not a JSON array"));
    // A pass of its own checks first: if the third of three entries is a number, the first two are
    // not recorded either.
    for (const auto& crumb : breadcrumbs) {
        if (!crumb.is_object()) return fail(AppError::serialization("breadcrumb is not a JSON object"));
    }
    const auto client = current_client();
    if (!client) return {};
    for (const auto& crumb : breadcrumbs) client->add_breadcrumb(crumb);
    return {};
}

}  // namespace ondrel::sentry
