#pragma once
// The native events on their way to the pages. Each event is a call of the page's event entry; the calls
// posted before the main thread takes them go to the page together, in one evaluation, so a run of ten
// thousand steps costs the page a few evaluations instead of ten thousand tasks that leave it no time to
// paint. Every event still arrives, in the order posted, and the page's entry keeps one listener's
// failure from reaching the next call.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ondrel::gtk {

class EventOutbox {
public:
    // `deliver` runs on the main thread with one script of one or more calls.
    using Deliver = std::function<void(const std::string& script)>;
    // Calls are joined into scripts of about this size at most, so no evaluation grows without bound, and
    // of this many calls at most, so the page paints between the scripts of a long run.
    static constexpr std::size_t kScriptBytes = 1 << 20;
    static constexpr std::size_t kScriptCalls = 500;

    explicit EventOutbox(Deliver deliver) : deliver_(std::move(deliver)) {}
    EventOutbox(const EventOutbox&) = delete;
    EventOutbox& operator=(const EventOutbox&) = delete;

    // From any thread: one call, a complete statement without its ending semicolon.
    void post(std::string call);

private:
    void flush();

    Deliver deliver_;
    std::mutex mutex_;
    std::vector<std::string> waiting_;
    bool scheduled_ = false;
};

}  // namespace ondrel::gtk
