#pragma once
// A bounded batch: at most `limit` operations in flight on a pool, started in sequence order as
// slots free up; their outputs are handed to `on_done` on the calling thread in completion order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/task_pool.hpp"

namespace ondrel {

// `op(i)` runs on `pool` and answers a value; `on_done(value)` runs here, one at a time.
template <class Op, class OnDone>
void run_unordered(TaskPool& pool, std::size_t count, std::size_t limit, Op op, OnDone on_done) {
    using Output = std::invoke_result_t<Op&, std::size_t>;
    struct Finished {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Output> outputs;
    };
    auto finished = std::make_shared<Finished>();
    auto shared_op = std::make_shared<Op>(std::move(op));
    std::size_t next = 0;
    std::size_t running = 0;
    const auto start_next = [&] {
        const std::size_t index = next++;
        ++running;
        pool.spawn([finished, shared_op, index] {
            auto output = (*shared_op)(index);
            {
                std::lock_guard lock(finished->mutex);
                finished->outputs.push_back(std::move(output));
            }
            finished->ready.notify_one();
        });
    };
    if (limit == 0) limit = 1;
    while (next < count && running < limit) start_next();
    while (running > 0) {
        std::unique_lock lock(finished->mutex);
        finished->ready.wait(lock, [&] { return !finished->outputs.empty(); });
        Output output = std::move(finished->outputs.front());
        finished->outputs.pop_front();
        lock.unlock();
        --running;
        if (next < count) start_next();
        on_done(std::move(output));
    }
}

}  // namespace ondrel
