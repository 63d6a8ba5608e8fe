#pragma once
// What the native client adds to every event it sends. No host name, user or address is added.

#include <string>

#include <nlohmann/json.hpp>

namespace ondrel::sentry {

using Json = nlohmann::ordered_json;

// 32 lower-case hexadecimal digits.
std::string new_event_id();
// Seconds since the epoch, with milliseconds.
double timestamp_now();
// RFC 3339 in UTC, for envelope headers.
std::string rfc3339_now();
// The os, device and app contexts of this machine.
Json machine_contexts();

}  // namespace ondrel::sentry
