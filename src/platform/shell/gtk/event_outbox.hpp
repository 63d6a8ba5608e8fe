#pragma once
// The native events on their way to the pages. Each event is a record `[name, payload]` in JSON; records
// go to the page together, as one JSON array handed to one fixed function, so a run of ten thousand steps
// costs the page a few calls instead of ten thousand tasks, and the page's engine compiles that function
// once instead of a new script per batch (a script it compiled is code it keeps).
//
// One batch is with the pages at a time: the next goes once they have taken it (a page answers after it
// painted what the batch changed), or once a bound has passed for a page that does not answer. A page
// that fell behind thus gets the records in steps it paints, not in one burst, and what waits meanwhile
// waits here, joined into the next batches. Every event still arrives, in the order posted.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ondrel::gtk {

class EventOutbox {
public:
    // `deliver` runs on the main thread with one JSON array of one or more records, and `taken`, to be
    // called on the main thread once the pages took it (a second call, or one after the bound, is ignored).
    using Deliver = std::function<void(const std::string& batch, std::function<void()> taken)>;
    // Runs `fire` on the main thread once `delay` has passed.
    using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    // Records are joined into batches of about this size at most, so no call grows without bound, and
    // of this many records at most, so that a long run reaches the page in several painted steps.
    static constexpr std::size_t kBatchBytes = 1 << 20;
    static constexpr std::size_t kBatchEvents = 2000;
    // How long a batch may stay with the pages before the next goes regardless.
    static constexpr std::chrono::milliseconds kTakenBound{2000};

    EventOutbox(Deliver deliver, After after);
    EventOutbox(const EventOutbox&) = delete;
    EventOutbox& operator=(const EventOutbox&) = delete;

    // From any thread: one record, a JSON array of the event's name and its payload.
    void post(std::string record);

private:
    void schedule_flush();
    void flush();
    void taken(std::uint64_t batch);

    Deliver deliver_;
    After after_;
    std::mutex mutex_;
    std::deque<std::string> waiting_;
    bool scheduled_ = false;
    // Main thread only: the number of the last batch sent, and whether the pages still have it.
    std::uint64_t sent_ = 0;
    bool out_ = false;
    // Answers and bounds that come after the outbox is gone find this expired.
    std::shared_ptr<EventOutbox*> self_ = std::make_shared<EventOutbox*>(this);
};

}  // namespace ondrel::gtk
