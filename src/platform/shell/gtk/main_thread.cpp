#include "platform/shell/gtk/main_thread.hpp"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace ondrel::gtk {

namespace {

std::thread::id& main_thread_id() {
    static std::thread::id id;
    return id;
}

// Work posted from any thread waits here in order. An idle source drains it, attached when an item
// arrives while none is, so a burst of posts (the progress events of a run) costs the event loop one
// source and one wake-up instead of one each.
struct PostedQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    bool draining = false;  // a source is attached and will run what is queued
};

PostedQueue& posted() {
    static PostedQueue queue;
    return queue;
}

gboolean run_posted(gpointer) {
    auto& q = posted();
    std::size_t count = 0;
    {
        std::lock_guard lock(q.mutex);
        count = q.items.size();
    }
    // Only what was queued when this dispatch began: work posted meanwhile runs at the loop's next turn,
    // after the other sources had theirs, as it did with a source of its own. Items are taken one at a
    // time, so a loop nested inside one of them (a modal dialog) goes on with the queue in order.
    for (; count > 0; --count) {
        std::function<void()> fn;
        {
            std::lock_guard lock(q.mutex);
            if (q.items.empty()) break;
            fn = std::move(q.items.front());
            q.items.pop_front();
        }
        fn();
    }
    std::lock_guard lock(q.mutex);
    if (!q.items.empty()) return G_SOURCE_CONTINUE;
    q.draining = false;
    return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() { main_thread_id() = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

void post_to_main(std::function<void()> fn) {
    auto& q = posted();
    {
        std::lock_guard lock(q.mutex);
        q.items.push_back(std::move(fn));
        if (q.draining) return;
        q.draining = true;
    }
    // An idle source of default priority on the default context: dispatched only by the event loop.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, nullptr, nullptr);
    // A loop nested in a posted item (a modal dialog) must still run what is posted meanwhile.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void run_on_main(const std::function<void()>& fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    post_to_main([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ondrel::gtk
