#pragma once
// The two hooks of the crash-report client: every event is cleaned before it is sent and every
// breadcrumb before it is recorded. Neither ever drops its item.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/scrub/scrub_text.hpp"

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;

// Whether a key names a credential or conversation content, after removing blanks, hyphens and
// underscores and lower-casing.
bool is_sensitive_key(std::string_view key);
// The words a normalised key is compared with.
std::span<const std::string_view> sensitive_words();

Json scrub_value(const Json& value);
Json scrub_map(const Json& object);
Json scrub_event(Json event);
Json scrub_breadcrumb(Json breadcrumb);

}  // namespace ondrel::sentry
