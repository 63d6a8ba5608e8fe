/*
 * Checks a list of files with a bounded number of tasks at a time. The calling thread starts the
 * tasks and collects their answers; a task hashes one file, asks the store and queues the result.
 * The counters and the result map belong to the calling thread, so the queue alone needs the
 * mutex.
 */
#include "services/sidecar_store/presence.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace ondrel::sidecar {

std::pair<std::string, bool> sidecar_exists_for_file(const SidecarStore& store, const std::string& path) {
    try {
        const auto key = hash_file(std::filesystem::path(path));
        return {path, key.has_value() && store.has_sidecar(*key)};
    } catch (const std::exception&) {
        return {path, false};
    }
}

std::map<std::string, bool> sidecar_flags_for_paths(const SidecarStore& store, const std::vector<std::string>& paths,
                                                    TaskPool& blocking) {
    std::map<std::string, bool> flags;
    if (paths.empty()) return flags;

    struct Finished {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<std::string, bool>> answers;
    };
    // Shared ownership, because a task notifies after releasing the mutex: by then the caller may
    // have taken the last answer and returned.
    auto finished = std::make_shared<Finished>();

    std::size_t next = 0;
    std::size_t running = 0;
    const auto start_next = [&] {
        const std::string path = paths[next++];
        ++running;
        blocking.spawn([store, path, finished] {
            auto answer = sidecar_exists_for_file(store, path);
            {
                std::lock_guard lock(finished->mutex);
                finished->answers.push_back(std::move(answer));
            }
            finished->ready.notify_one();
        });
    };

    while (next < paths.size() && running < kPresenceChecksInFlight) start_next();
    // With ten paths, eight start at once and the first two answers taken each start one more. The
    // loop ends when all ten have been collected.
    while (running > 0) {
        std::pair<std::string, bool> answer;
        {
            std::unique_lock lock(finished->mutex);
            finished->ready.wait(lock, [&] { return !finished->answers.empty(); });
            answer = std::move(finished->answers.front());
            finished->answers.pop_front();
        }
        --running;
        flags[answer.first] = answer.second;
        if (next < paths.size()) start_next();
    }
    return flags;
}

}  // namespace ondrel::sidecar
