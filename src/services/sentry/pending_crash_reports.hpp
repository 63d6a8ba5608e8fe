#pragma once
// Crash reports kept by the fatal-end recording of an earlier run: at the next start each becomes an event
// of the crash-report client (so it passes the event scrubber) and its file is removed.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "services/sentry/client.hpp"

namespace ondrel::sentry {

// The event of one kept report; nullopt when the text is not such a report.
std::optional<Json> crash_report_event(const Json& report);

struct PendingCrashReports {
    int sent = 0;     // queued to the client
    int dropped = 0;  // unreadable, or the client is inactive
};

// Queues every complete report of `dir` ("crash-*.json") to `client` and removes its file; reports are
// dropped (removed unsent) when the client is inactive. Half-written files of a crash inside a crash
// (".part") are removed. A missing folder is no report.
PendingCrashReports send_pending_crash_reports(Client& client, const std::filesystem::path& dir);

}  // namespace ondrel::sentry
