/*
 * Records an uncaught exception when the process terminates. The installed handler describes the
 * exception as an event, writes a local record, tries to send the event within a short time, and
 * then gives control to the handler that was there before. Only the first entry does this work;
 * every path ends in the previous handler or in abort.
 */
#include "services/sentry/terminate_capture.hpp"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/scrub/scrub_log_text.hpp"
#include "platform/os/fatal_record.hpp"
#include "services/sentry/client.hpp"

namespace ondrel::sentry {

namespace {

std::terminate_handler g_previous = nullptr;

std::string demangle(const char* name) {
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free, which accepts
    // null after a failure.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && readable != nullptr) ? readable : name;
    std::free(readable);
    return out;
}

Json uncaught_event() {
    std::string type = "panic";
    std::string value = "terminate called without an active exception";
    if (const auto current = std::current_exception()) {
        // The type is known even for values that are not std::exception: throwing 42 gives type
        // "int" with the value "unknown exception".
        if (const std::type_info* info = abi::__cxa_current_exception_type()) type = demangle(info->name());
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            value = e.what();
        } catch (...) {
            value = "unknown exception";
        }
    }
    Json exception = {{"type", type}, {"value", value}, {"mechanism", {{"type", "panic"}, {"handled", false}}}};
    return {{"level", "fatal"}, {"exception", {{"values", Json::array({exception})}}}};
}

// The end is first written down (the log line and the report kept for the next start); when the event then
// reaches the destination at once, the kept report is not needed any more.
[[noreturn]] void on_terminate() {
    static std::atomic<bool> entered{false};
    // exchange returns the old value, so a second thread, or a failure inside this block that
    // terminates again, skips straight to the previous handler.
    if (!entered.exchange(true)) {
        try {
            Json event = uncaught_event();
            const Json& exception = event["exception"]["values"][0];
            const auto kept = record_fatal_termination(exception["type"].get<std::string>(),
                                                       scrub::scrub_log_text(exception["value"].get<std::string>()));
            // The record has to be written before this point, because exception refers into the
            // event that is moved away below.
            if (const auto client = current_client(); client && client->is_active()) {
                const bool queued = !client->capture_event(std::move(event)).empty();
                // The file is removed only if the event was queued, the queue emptied within two
                // seconds and a record exists; in other cases it stays for the next start.
                if (queued && client->flush(std::chrono::seconds(2)) && !kept.empty()) {
                    std::error_code ec;
                    std::filesystem::remove(kept, ec);
                }
            }
        } catch (...) {
        }
    }
    if (g_previous != nullptr) g_previous();
    std::abort();
}

}  // namespace

void install_terminate_capture() {
    static std::once_flag once;
    // A second installation would store on_terminate as its own predecessor, and the handler would
    // then call itself.
    std::call_once(once, [] { g_previous = std::set_terminate(&on_terminate); });
}

}  // namespace ondrel::sentry
