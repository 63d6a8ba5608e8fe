/*
 * Supplies the generated parts of an event: an id, the time in two notations and a description of
 * the machine. Each call reads its source afresh, and no state is kept between calls.
 */
#include "services/sentry/event_defaults.hpp"

#include <sys/utsname.h>

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/random/uuid.hpp"

namespace ondrel::sentry {

std::string new_event_id() {
    std::string id;
    for (const char c : new_uuid_v4()) {
        if (c != '-') id.push_back(c);
    }
    return id;
}

double timestamp_now() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // Dividing by 1000.0 rather than 1000 keeps the milliseconds: 1700000000123 becomes
    // 1700000000.123.
    return static_cast<double>(ms.count()) / 1000.0;
}

std::string rfc3339_now() {
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", now);
}

Json machine_contexts() {
    Json os = {{"type", "os"}, {"name", "Linux"}};
    Json device = {{"type", "device"}};
    utsname info{};
    // Should uname fail, kernel_version and arch are left out and the contexts are still returned.
    if (uname(&info) == 0) {
        os["kernel_version"] = info.release;
        device["arch"] = info.machine;
    }
    return {{"os", os},
            {"device", device},
            {"app", {{"type", "app"}, {"app_name", "ondrel"}, {"app_version", "1.1.0"}}}};
}

}  // namespace ondrel::sentry
