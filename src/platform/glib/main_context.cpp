/*
 * Runs a function under the default main context and blocks the caller until it is done; the
 * context's owner calls it directly, since waiting for its own loop would deadlock.
 */
#include "platform/glib/main_context.hpp"

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace ondrel {

namespace {
struct Job {
    const std::function<void()>* fn = nullptr;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
};

gboolean run_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    (*job->fn)();
    {
        std::lock_guard lock(job->mutex);
        job->done = true;
    }
    job->done_cv.notify_one();
    return G_SOURCE_REMOVE;
}
}  // namespace

void run_on_main_context(const std::function<void()>& fn) {
    GMainContext* ctx = g_main_context_default();
    if (g_main_context_is_owner(ctx)) {
        fn();
        return;
    }
    Job job;
    job.fn = &fn;
    g_main_context_invoke(ctx, run_job, &job);
    std::unique_lock lock(job.mutex);
    // The predicate covers a job finished before the wait began, as when g_main_context_invoke ran
    // it right here because no thread owned the context.
    job.done_cv.wait(lock, [&] { return job.done; });
}

}  // namespace ondrel
