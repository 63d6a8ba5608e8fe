#include "platform/shell/gtk/main_thread.hpp"

#include <glib.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace ondrel::gtk {

namespace {

std::thread::id& main_thread_id() {
    static std::thread::id id;
    return id;
}

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id() = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

void post_to_main(std::function<void()> fn) {
    // An idle source of default priority on the default context: dispatched only by the event loop.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new std::function<void()>(std::move(fn)), delete_posted);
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
