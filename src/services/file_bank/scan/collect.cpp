#include "services/file_bank/scan/collect.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/presence.hpp"

namespace ondrel {

namespace {

struct Chunk {
    std::vector<ScanCandidate> candidates;
    std::vector<char> flags;
    std::size_t unchecked = 0;
    std::optional<ScanAnalysis> analysis;  // the counts when the walk completed it, for its event
};

}  // namespace

struct ScanCollector::Shared {
    sidecar::SidecarStore store;
    std::shared_ptr<const UniqueFd> base;
    TaskPool* blocking = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Chunk>> chunks;             // cut and not yet appended, in walk order
    std::deque<std::pair<Chunk*, std::size_t>> unstarted;  // checks waiting for a worker
    std::size_t workers = 0;
    std::size_t outstanding = 0;  // candidates in `chunks`
};

namespace {

// One of at most 8 workers of a scan: takes checks until none is waiting, then leaves its thread to the
// pool. A chunk is never dropped while one of its checks runs, so the pointers stay good.
void run_checks(const std::shared_ptr<ScanCollector::Shared>& s) {
    std::unique_lock lock(s->mutex);
    while (!s->unstarted.empty()) {
        const auto [chunk, index] = s->unstarted.front();
        s->unstarted.pop_front();
        lock.unlock();
        const bool flag = candidate_has_sidecar(s->store, s->base->get(), chunk->candidates[index]);
        lock.lock();
        chunk->flags[index] = flag ? 1 : 0;
        if (--chunk->unchecked == 0) s->changed.notify_all();
    }
    --s->workers;
    s->changed.notify_all();
}

}  // namespace

bool candidate_has_sidecar(const sidecar::SidecarStore& store, int base, const ScanCandidate& candidate) {
    UniqueFd file;
    if (open_beneath_no_links(base, candidate.below, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, file) != 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (FileIdentity{st.st_dev, st.st_ino} != candidate.identity) return false;
    try {
        const auto key = compute_content_hash_of_open_file(file.get(), candidate.extension);
        return key && store.has_sidecar(*key);
    } catch (const std::exception&) {
        return false;
    }
}

void emit_scan_progress(Shell& events, const std::string& operation_id, std::uint64_t chunk_index,
                        const std::vector<ScanEntry>& included, std::size_t from, std::size_t to,
                        const ScanAnalysis& analysis) {
    const json::Json payload = {{"operationId", operation_id},
                                {"chunkIndex", chunk_index},
                                {"includedInChunk", entries_json(included, from, to)},
                                {"runningAnalysis", analysis.to_json()}};
    try {
        events.emit(kScanProgressEvent, payload);
    } catch (...) {
        // An event that cannot be delivered is dropped; the scan goes on.
    }
}

ScanCollector::ScanCollector(std::vector<ScanEntry>& included, const sidecar::SidecarStore& store, Shell* events,
                             TaskPool& blocking, const std::string& operation_id, std::uint64_t chunk_size,
                             std::shared_ptr<const UniqueFd> base)
    : included_(included),
      events_(events),
      operation_id_(operation_id),
      chunk_size_(chunk_size),
      // How far the walk may run ahead of the appended entries: a few chunks, and enough files to keep
      // eight workers busy when chunks are small.
      lookahead_(static_cast<std::size_t>(std::clamp<std::uint64_t>(chunk_size * 4, 512, 1 << 16))),
      shared_(std::make_shared<Shared>()) {
    shared_->store = store;
    shared_->base = std::move(base);
    shared_->blocking = &blocking;
    pending_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, 4096)));
}

ScanCollector::~ScanCollector() {
    // A walk that failed leaves: checks not started are dropped, running ones are waited for.
    std::unique_lock lock(shared_->mutex);
    shared_->unstarted.clear();
    shared_->changed.wait(lock, [&] { return shared_->workers == 0; });
}

void ScanCollector::add(ScanCandidate candidate, const ScanAnalysis& analysis) {
    pending_.push_back(std::move(candidate));
    if (pending_.size() < chunk_size_) return;
    cut_chunk(analysis);
    append_finished_chunks(lookahead_);
}

void ScanCollector::finish() {
    if (!pending_.empty()) cut_chunk(ScanAnalysis{});
    append_finished_chunks(0);
}

void ScanCollector::cut_chunk(const ScanAnalysis& analysis) {
    auto chunk = std::make_unique<Chunk>();
    chunk->candidates = std::move(pending_);
    pending_ = {};
    chunk->flags.assign(chunk->candidates.size(), 0);
    chunk->unchecked = chunk->candidates.size();
    // Only a full chunk has an event of its own; the walk reports the remainder itself.
    if (events_ != nullptr && chunk->candidates.size() == chunk_size_) chunk->analysis = analysis;

    std::lock_guard lock(shared_->mutex);
    for (std::size_t i = 0; i < chunk->candidates.size(); ++i) shared_->unstarted.emplace_back(chunk.get(), i);
    shared_->outstanding += chunk->candidates.size();
    shared_->chunks.push_back(std::move(chunk));
    while (shared_->workers < sidecar::kPresenceChecksInFlight && shared_->workers < shared_->unstarted.size()) {
        ++shared_->workers;
        shared_->blocking->spawn([s = shared_] { run_checks(s); });
    }
}

void ScanCollector::append_finished_chunks(std::size_t keep_outstanding) {
    for (;;) {
        std::unique_ptr<Chunk> done;
        {
            std::unique_lock lock(shared_->mutex);
            auto front_done = [&] { return !shared_->chunks.empty() && shared_->chunks.front()->unchecked == 0; };
            if (shared_->outstanding > keep_outstanding) {
                shared_->changed.wait(lock, front_done);
            } else if (!front_done()) {
                return;
            }
            done = std::move(shared_->chunks.front());
            shared_->chunks.pop_front();
            shared_->outstanding -= done->candidates.size();
        }
        for (std::size_t i = 0; i < done->candidates.size(); ++i) {
            auto& c = done->candidates[i];
            included_.push_back(
                {std::move(c.name), std::move(c.path), std::move(c.extension), c.size, done->flags[i] != 0});
            const std::uint64_t n = included_.size();
            if (events_ != nullptr && done->analysis && n % chunk_size_ == 0) {
                emit_scan_progress(*events_, operation_id_, n / chunk_size_ - 1, included_,
                                   static_cast<std::size_t>(n - chunk_size_), static_cast<std::size_t>(n),
                                   *done->analysis);
            }
        }
    }
}

}  // namespace ondrel
