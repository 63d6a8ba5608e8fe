/*
 * Runs queued tasks on a fixed set of threads, started in the order they were queued. Workers take
 * a task under mutex_ and run it unlocked, counting it in running_ meanwhile, which is how
 * wait_idle and in_flight still see it. Destruction waits until the queue is drained and the
 * workers have ended.
 */
#include "platform/runtime/task_pool.hpp"

#include <pthread.h>

#include <exception>

#include <spdlog/spdlog.h>

namespace ondrel {

TaskPool::TaskPool(std::size_t threads, std::string name) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { worker_loop(); });
        // Linux refuses a thread name longer than 15 characters plus the closing null.
        pthread_setname_np(threads_.back().native_handle(), name.substr(0, 15).c_str());
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool TaskPool::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

std::size_t TaskPool::in_flight() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

void TaskPool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Waking to an empty queue means stopping_ is set; while tasks remain, a stopping
            // worker keeps taking them.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            // Counted under the same lock as the pop, so wait_idle cannot find the task in neither
            // place.
            ++running_;
        }
        try {
            task();
        } catch (const std::exception& e) {
            // A task must not take the worker down with it; the command wrapper reports its own.
            spdlog::error("task ended with an exception: {}", e.what());
        } catch (...) {
            spdlog::error("task ended with an unknown exception");
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (queue_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

}  // namespace ondrel
