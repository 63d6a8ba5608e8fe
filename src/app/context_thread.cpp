/*
 * Runs a builder function on its own pthread with a fixed stack size and waits for it. Both
 * threads share one job record on the caller's stack: the caller fills it, the new thread writes
 * either a result or a failure text, and the join orders these accesses, so no lock is needed.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace ondrel {

namespace {
struct ThreadJob {
    EmbeddedAssetTable assets;
    AppContext (*builder)(EmbeddedAssetTable);
    std::optional<AppContext> result;
    std::string failure;
};

void* context_thread_main(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    // An exception leaving a pthread start routine would end the process, so it becomes text here.
    try {
        job->result = job->builder(std::move(job->assets));
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    return nullptr;
}
}  // namespace

std::expected<AppContext, std::string> build_context_on_thread(EmbeddedAssetTable assets,
                                                               AppContext (*builder)(EmbeddedAssetTable)) {
    ThreadJob job{std::move(assets), builder, std::nullopt, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextThreadStackBytes);
    pthread_t thread{};
    const int rc = pthread_create(&thread, &attr, context_thread_main, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return std::unexpected("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
    }
    pthread_setname_np(thread, "app-ctx-builder");
    // The thread writes into this frame, so nothing may read job or return before the join.
    pthread_join(thread, nullptr);
    if (!job.result) {
        return std::unexpected("the generated application context panicked during creation: " + job.failure);
    }
    return std::move(*job.result);
}

}  // namespace ondrel
