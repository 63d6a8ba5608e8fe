#pragma once
// The chunks of a scan: sidecar flags for their candidates, entries appended, an event per full chunk.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/unique_fd.hpp"
#include "platform/runtime/task_pool.hpp"
#include "platform/shell/shell.hpp"
#include "services/file_bank/scan/records.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel {

// Whether the store holds a complete sidecar for the candidate's content. The file is opened below the
// folder handle `base` with no link followed, and read only when it is still the object the walk listed
// (a file or folder swapped since answers false). Never fails: every problem answers false.
bool candidate_has_sidecar(const sidecar::SidecarStore& store, int base, const ScanCandidate& candidate);

// Sends one "file-bank:scan-progress" with copies of the entries [from, to) and of the analysis.
void emit_scan_progress(Shell& events, const std::string& operation_id, std::uint64_t chunk_index,
                        const std::vector<ScanEntry>& included, std::size_t from, std::size_t to,
                        const ScanAnalysis& analysis);

// Takes the walk's candidates one by one and cuts them into chunks of `chunk_size`. The sidecar checks of
// a chunk run on the blocking pool while the walk goes on (at most 8 files hashed at a time for the whole
// scan); chunks are appended to `included` strictly in order, and each full chunk's event carries the
// counts as they stood when the walk completed that chunk, as if the walk had waited for it.
// `events` may be null (a single-file root): then nothing is sent. Candidates are read below `base`.
class ScanCollector {
public:
    ScanCollector(std::vector<ScanEntry>& included, const sidecar::SidecarStore& store, Shell* events,
                  TaskPool& blocking, const std::string& operation_id, std::uint64_t chunk_size,
                  std::shared_ptr<const UniqueFd> base);
    ~ScanCollector();
    ScanCollector(const ScanCollector&) = delete;
    ScanCollector& operator=(const ScanCollector&) = delete;

    // `analysis` already counts the candidate.
    void add(ScanCandidate candidate, const ScanAnalysis& analysis);
    // Collects the candidates that did not fill a chunk and waits until every entry is appended.
    void finish();

    struct Shared;

private:
    void cut_chunk(const ScanAnalysis& analysis);
    void append_finished_chunks(std::size_t keep_outstanding);

    std::vector<ScanEntry>& included_;
    Shell* events_;
    std::string operation_id_;
    std::uint64_t chunk_size_;
    std::size_t lookahead_;
    std::vector<ScanCandidate> pending_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ondrel
