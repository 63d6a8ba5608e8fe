/*
 * Hands envelopes to a transport on a detached thread. Callers append under the mutex and wake the
 * thread, which takes one envelope at a time and sends it with the mutex released. The queue
 * object and the thread share ownership of the state, so destroying the queue only marks it as
 * stopping and discards what still waits.
 */
#include "services/sentry/send_queue.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

namespace ondrel::sentry {

struct SendQueue::State {
    std::unique_ptr<Transport> transport;
    std::size_t capacity = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::string> queue;
    bool sending = false;
    bool stopping = false;
    std::size_t dropped = 0;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            // Stopping is tested before the queue is read, so the thread ends without sending
            // anything more.
            if (stopping) return;
            std::string envelope = std::move(queue.front());
            queue.pop_front();
            // Set before the lock is released; otherwise flush could see an empty queue and report
            // success while this envelope is still being sent.
            sending = true;
            lock.unlock();
            try {
                transport->send(envelope);
            } catch (const std::exception& e) {
                spdlog::warn("crash report not delivered: {}", e.what());
            } catch (...) {
                spdlog::warn("crash report not delivered");
            }
            lock.lock();
            sending = false;
            if (queue.empty()) idle.notify_all();
        }
    }
};

SendQueue::SendQueue(std::unique_ptr<Transport> transport, std::size_t capacity) : state_(std::make_shared<State>()) {
    state_->transport = std::move(transport);
    state_->capacity = capacity;
    // The lambda holds its own shared pointer, which keeps the mutex and transport alive during a
    // send that outlasts the destructor.
    std::thread([state = state_] { state->run(); }).detach();
}

SendQueue::~SendQueue() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    state_->idle.notify_all();
}

bool SendQueue::push(std::string envelope) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->stopping) return false;
        // Only waiting envelopes count, not the one being sent: with a capacity of 2, three can be
        // held at once.
        if (state_->queue.size() >= state_->capacity) {
            // Only the first drop is logged, so a long outage does not flood the log; later ones
            // are just counted.
            if (state_->dropped++ == 0) spdlog::warn("crash-report queue is full; reports are dropped");
            return false;
        }
        state_->queue.push_back(std::move(envelope));
    }
    state_->wake.notify_one();
    return true;
}

bool SendQueue::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // False means the time ran out first. True means the attempts are over, not that they
    // succeeded, since failed sends also end here.
    return state_->idle.wait_for(lock, timeout, [this] { return state_->queue.empty() && !state_->sending; });
}

std::size_t SendQueue::dropped() const {
    const std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

}  // namespace ondrel::sentry
