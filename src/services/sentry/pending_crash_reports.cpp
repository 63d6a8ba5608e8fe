/*
 * Turns the crash files of an earlier run into events and empties the folder of them. The folder
 * is listed and sorted, the surplus at the front is deleted, and each remaining file is read
 * within a size limit, parsed, converted and handed to the client. A file is deleted after its one
 * attempt whatever came of it, and the outcome is counted as sent or dropped.
 */
#include "services/sentry/pending_crash_reports.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/json/bounded.hpp"

namespace ondrel::sentry {

namespace {

namespace fs = std::filesystem;

// The size is compared before a file is opened, so an oversized one is never loaded into memory;
// exactly 262144 bytes still pass.
constexpr std::uintmax_t kMaxReportBytes = 256 * 1024;
constexpr std::size_t kMaxReportsPerStart = 20;

std::string text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Sentry's frames run from the outermost call to the crashing one; the recording lists them the other way.
Json stacktrace_of(const Json& report) {
    Json frames = Json::array();
    const auto it = report.find("frames");
    if (it == report.end() || !it->is_array()) return frames;
    for (auto frame = it->rbegin(); frame != it->rend(); ++frame) {
        // A malformed frame is skipped and the rest of the trace is kept.
        if (!frame->is_object()) continue;
        Json out = {{"instruction_addr", text_member(*frame, "address")}};
        const std::string name = text_member(*frame, "name");
        // The part before the first plus sign is taken as the package: "libdemo.so+0x1f0" gives
        // package "libdemo.so" and the whole text as function. A name without a plus sets neither
        // member, leaving only the address.
        if (const auto plus = name.find('+'); plus != std::string::npos) {
            out["package"] = name.substr(0, plus);
            out["function"] = name;
        }
        frames.push_back(std::move(out));
    }
    return frames;
}

std::optional<std::string> read_small_file(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // The error is tested along with the size because a missing or unreadable file has no usable
    // size.
    if (ec || size > kMaxReportBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Accepts two shapes of report. An integer "signal" selects the signal form and wins over a "type"
// member; otherwise the presence of "type" selects the panic form. A report with neither gives
// nullopt, which the sender counts as dropped.
std::optional<Json> crash_report_event(const Json& report) {
    if (!report.is_object()) return std::nullopt;
    Json exception;
    if (const auto signal = report.find("signal"); signal != report.end() && signal->is_number_integer()) {
        const std::string name = text_member(report, "name");
        std::string value = text_member(report, "description");
        const std::string address = text_member(report, "address");
        // A null address adds nothing to the text, so "0x0" is left out like an empty one, while
        // "0x10" appends " at address 0x10".
        if (!address.empty() && address != "0x0") value += " at address " + address;
        Json meta = {{"signal", {{"number", *signal}, {"name", name}}}};
        if (const auto code = report.find("code"); code != report.end() && code->is_number_integer()) {
            meta["signal"]["code"] = *code;
        }
        exception = {{"type", name.empty() ? "fatal signal" : name},
                     {"value", value},
                     {"mechanism", {{"type", "signalhandler"}, {"handled", false}, {"meta", meta}}}};
    } else if (report.contains("type")) {
        exception = {{"type", text_member(report, "type")},
                     {"value", text_member(report, "value")},
                     {"mechanism", {{"type", "panic"}, {"handled", false}}}};
    } else {
        return std::nullopt;
    }
    Json frames = stacktrace_of(report);
    // The member is added only when a frame was usable, so an event never carries an empty stack
    // trace.
    if (!frames.empty()) exception["stacktrace"] = {{"frames", std::move(frames)}};
    Json event = {{"level", "fatal"}, {"exception", {{"values", Json::array({std::move(exception)})}}}};
    // The release that crashed, which an update may since have replaced.
    if (const std::string release = text_member(report, "release"); !release.empty()) event["release"] = release;
    // A negative, fractional or textual timestamp is ignored and the event then has none from
    // here.
    if (const auto ts = report.find("timestamp"); ts != report.end() && ts->is_number_unsigned()) {
        event["timestamp"] = ts->get<std::uint64_t>();
    }
    event["tags"] = {{"surface", "native"}, {"crash", "previous-run"}};
    return event;
}

PendingCrashReports send_pending_crash_reports(Client& client, const fs::path& dir) {
    PendingCrashReports outcome;
    std::error_code ec;
    std::vector<fs::path> reports;
    // With the error code passed in, a folder that cannot be opened yields an empty range instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("crash-") || !entry.is_regular_file(ec)) continue;
        if (name.ends_with(".json")) {
            reports.push_back(entry.path());
        } else if (name.ends_with(".json.part")) {
            // Incomplete files are removed without being counted in the outcome.
            fs::remove(entry.path(), ec);
        }
    }
    // The cut below keeps the end of this order, so it relies on file names that sort by age,
    // oldest first.
    std::sort(reports.begin(), reports.end());
    // The newest ones, should many have gathered.
    if (reports.size() > kMaxReportsPerStart) {
        // Adding on the left avoids an unsigned subtraction. With 23 files, i runs from 0 to 2 and
        // the last 20 stay.
        for (std::size_t i = 0; i + kMaxReportsPerStart < reports.size(); ++i) {
            fs::remove(reports[i], ec);
            ++outcome.dropped;
        }
        reports.erase(reports.begin(), reports.end() - static_cast<std::ptrdiff_t>(kMaxReportsPerStart));
    }
    for (const auto& file : reports) {
        std::optional<Json> event;
        if (const auto text = read_small_file(file)) {
            if (auto parsed = json::parse_bounded<Json>(*text)) event = crash_report_event(*parsed);
        }
        // The client is asked only when there is an event and it is active; an empty id from
        // capture_event means the event was not taken, and counts as dropped.
        if (event && client.is_active() && !client.capture_event(std::move(*event)).empty()) {
            ++outcome.sent;
        } else {
            ++outcome.dropped;
        }
        // Removal does not depend on the result, so an unreadable report does not come back at
        // each start.
        fs::remove(file, ec);
    }
    if (outcome.sent > 0) spdlog::info("crash reports of an earlier run sent: {}", outcome.sent);
    if (outcome.dropped > 0) spdlog::info("crash reports of an earlier run dropped: {}", outcome.dropped);
    return outcome;
}

}  // namespace ondrel::sentry
