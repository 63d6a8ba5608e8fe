/*
 * Runs the default main context on its own thread from construction until destruction, which quits
 * the loop and joins the thread before dropping the loop.
 */
#include "platform/glib/background_main_loop.hpp"

#include <glib.h>

#include <future>

namespace ondrel {

BackgroundMainLoop::BackgroundMainLoop() : loop_(g_main_loop_new(g_main_context_default(), FALSE)) {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] {
        // Owning the context makes run_on_main_context, when called from this thread, run its work
        // at once.
        g_main_context_acquire(g_main_context_default());
        started.set_value();
        g_main_loop_run(loop_);
        g_main_context_release(g_main_context_default());
    });
    ready.wait();
}

BackgroundMainLoop::~BackgroundMainLoop() {
    g_main_loop_quit(loop_);
    g_main_context_wakeup(g_main_context_default());
    thread_.join();
    g_main_loop_unref(loop_);
}

}  // namespace ondrel
