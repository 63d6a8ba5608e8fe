#include "platform/shell/gtk/event_outbox.hpp"

#include <utility>

#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

void EventOutbox::post(std::string record) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(record));
        if (scheduled_) return;
        scheduled_ = true;
    }
    post_to_main([this] { flush(); });
}

void EventOutbox::flush() {
    std::vector<std::string> records;
    {
        std::lock_guard lock(mutex_);
        records.swap(waiting_);
        scheduled_ = false;
    }
    std::string batch;
    std::size_t in_batch = 0;
    for (const std::string& record : records) {
        if (in_batch > 0 && (batch.size() + record.size() + 2 > kBatchBytes || in_batch == kBatchEvents)) {
            deliver_(batch += ']');
            in_batch = 0;
        }
        if (in_batch == 0) batch.assign(1, '[');
        else batch += ',';
        batch += record;
        ++in_batch;
    }
    if (in_batch > 0) deliver_(batch += ']');
}

}  // namespace ondrel::gtk
