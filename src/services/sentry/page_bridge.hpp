#pragma once
// What the page's own crash-report client hands to the native side. Its error events are captured
// again by the native client (so they are cleaned by the event scrubber), its breadcrumbs recorded
// through the breadcrumb scrubber; envelopes without an event are sent on as they are.

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"

namespace ondrel::sentry {

// A serialised envelope. Fails with Serialization for a text that is not an envelope or an event
// item that is not a JSON object; with the client inactive a valid envelope is accepted and dropped.
Status forward_page_envelope(std::string_view envelope);

// One breadcrumb object; fails with Serialization for any other value.
Status add_page_breadcrumb(const nlohmann::ordered_json& breadcrumb);

// The page's breadcrumbs of a while, oldest first, recorded in that order. Fails with Serialization,
// recording none, for a value that is not an array of objects.
Status add_page_breadcrumbs(const nlohmann::ordered_json& breadcrumbs);

}  // namespace ondrel::sentry
