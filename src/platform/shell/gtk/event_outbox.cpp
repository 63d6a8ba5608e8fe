/*
 * Queues event records from any thread and sends them in batches from the main thread. The mutex
 * guards the queue and the `scheduled_` flag. A batch's answer or its time limit, whichever comes
 * first, frees the way for the next flush.
 */
#include "platform/shell/gtk/event_outbox.hpp"

#include <utility>

#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

EventOutbox::EventOutbox(Deliver deliver, After after) : deliver_(std::move(deliver)), after_(std::move(after)) {}

void EventOutbox::post(std::string record) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(record));
        // The flush already on its way will pick this record up.
        if (scheduled_) return;
        scheduled_ = true;
    }
    schedule_flush();
}

void EventOutbox::schedule_flush() {
    post_to_main([weak = std::weak_ptr(self_)] {
        if (auto self = weak.lock()) (*self)->flush();
    });
}

void EventOutbox::flush() {
    std::string batch;
    {
        std::lock_guard lock(mutex_);
        scheduled_ = false;
        // While a batch is out the records stay queued, and taken() schedules the next flush.
        if (out_ || waiting_.empty()) return;
        std::size_t in_batch = 0;
        while (!waiting_.empty() && in_batch < kBatchEvents) {
            const std::string& record = waiting_.front();
            // The 2 covers the comma and closing bracket: 1,048,570 + 5 + 2 exceeds 1,048,576. An
            // oversized first record still goes, alone.
            if (in_batch > 0 && batch.size() + record.size() + 2 > kBatchBytes) break;
            batch += in_batch == 0 ? '[' : ',';
            batch += record;
            waiting_.pop_front();
            ++in_batch;
        }
        batch += ']';
    }
    out_ = true;
    const std::uint64_t number = ++sent_;
    const auto answer = [weak = std::weak_ptr(self_), number] {
        if (auto self = weak.lock()) (*self)->taken(number);
    };
    after_(kTakenBound, answer);
    deliver_(batch, answer);
}

void EventOutbox::taken(std::uint64_t batch) {
    // Drops late calls: the time limit of batch 7 must not release batch 8.
    if (!out_ || batch != sent_) return;
    out_ = false;
    {
        std::lock_guard lock(mutex_);
        if (scheduled_ || waiting_.empty()) return;
        scheduled_ = true;
    }
    // From the loop, not from here: an answer may come from within `deliver_` itself.
    schedule_flush();
}

}  // namespace ondrel::gtk
