#pragma once
// A job the main thread finishes later (a script result, a print): the worker waits for it with a
// deadline; a job that ends after its deadline finds nobody waiting and is dropped.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

template <class T>
class PageJob {
public:
    void finish(T value) {
        {
            std::lock_guard lock(mutex_);
            if (result_) return;
            result_ = std::move(value);
        }
        cv_.notify_all();
    }

    // On the main thread the loop is run until the job ends, so its callbacks can arrive.
    std::optional<T> wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (on_main_thread()) {
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard lock(mutex_);
                    if (result_) return result_;
                }
                g_main_context_iteration(nullptr, FALSE);
                g_usleep(1000);
            }
            std::lock_guard lock(mutex_);
            return result_;
        }
        std::unique_lock lock(mutex_);
        cv_.wait_until(lock, deadline, [&] { return result_.has_value(); });
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<T> result_;
};

}  // namespace ondrel::gtk
