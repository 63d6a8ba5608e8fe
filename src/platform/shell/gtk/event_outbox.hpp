#pragma once
// The native events on their way to the pages. Each event is a record `[name, payload]` in JSON; the
// records posted before the main thread takes them go to the page together, as one JSON array handed to
// one fixed function, so a run of ten thousand steps costs the page a few calls instead of ten thousand
// tasks, and the page's engine compiles that function once instead of a new script per batch (a script
// it compiled is code it keeps). Every event still arrives, in the order posted.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ondrel::gtk {

class EventOutbox {
public:
    // `deliver` runs on the main thread with one JSON array of one or more records.
    using Deliver = std::function<void(const std::string& batch)>;
    // Records are joined into batches of about this size at most, so no call grows without bound, and
    // of this many records at most, so the page paints between the batches of a long run.
    static constexpr std::size_t kBatchBytes = 1 << 20;
    static constexpr std::size_t kBatchEvents = 500;

    explicit EventOutbox(Deliver deliver) : deliver_(std::move(deliver)) {}
    EventOutbox(const EventOutbox&) = delete;
    EventOutbox& operator=(const EventOutbox&) = delete;

    // From any thread: one record, a JSON array of the event's name and its payload.
    void post(std::string record);

private:
    void flush();

    Deliver deliver_;
    std::mutex mutex_;
    std::vector<std::string> waiting_;
    bool scheduled_ = false;
};

}  // namespace ondrel::gtk
