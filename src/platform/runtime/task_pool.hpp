#pragma once
// A fixed pool of worker threads. Commands and background tasks run here, never on the event loop.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondrel {

class TaskPool {
public:
    explicit TaskPool(std::size_t threads, std::string name = "ondrel-task");
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task);

    template <class F>
    auto submit(F&& f) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        auto fut = job->get_future();
        spawn([job] { (*job)(); });
        return fut;
    }

    // Waits until no task is queued or running; false when `timeout` passed first.
    bool wait_idle(std::chrono::milliseconds timeout);
    std::size_t in_flight() const;

private:
    void worker_loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ondrel
