/*
 * Turns the candidates of one chunk into result entries and reports progress as the list fills.
 * The sidecar flags of the whole chunk are fetched in one call before the first entry is appended.
 * `included` grows from call to call, and event boundaries are counted on its total length rather
 * than on the chunk.
 */
#include "commands/file_bank/scan/collect.hpp"

#include "services/sidecar_store/presence.hpp"

namespace ondrel {

void emit_scan_progress(App& app, const std::string& operation_id, std::uint64_t chunk_index,
                        const std::vector<ScanEntry>& included, std::size_t from, std::size_t to,
                        const ScanAnalysis& analysis) {
    const json::Json payload = {{"operationId", operation_id},
                                {"chunkIndex", chunk_index},
                                {"includedInChunk", entries_json(included, from, to)},
                                {"runningAnalysis", analysis.to_json()}};
    try {
        app.emit(kScanProgressEvent, payload);
    } catch (...) {
        // An event that cannot be delivered is dropped; the scan goes on.
    }
}

void collect_scan_entries(const std::vector<ScanCandidate>& chunk, std::vector<ScanEntry>& included,
                          const ScanAnalysis& analysis, const sidecar::SidecarStore& store, App* events,
                          TaskPool& blocking, const std::string& operation_id, std::uint64_t chunk_size) {
    std::vector<std::string> paths;
    paths.reserve(chunk.size());
    for (const auto& c : chunk) paths.push_back(c.path);
    const auto flags = paths.empty() ? std::map<std::string, bool>{}
                                     : sidecar::sidecar_flags_for_paths(store, paths, blocking);
    for (const auto& c : chunk) {
        const auto it = flags.find(c.path);
        // A path missing from the flags counts as having no sidecar.
        included.push_back({c.name, c.path, c.extension, c.size, it != flags.end() && it->second});
        const std::uint64_t n = included.size();
        // With a chunk size of 4, the 8th entry sends index 1 with the entries [4, 8). The size is
        // a divisor here, so callers must pass at least 1.
        if (events != nullptr && n % chunk_size == 0) {
            emit_scan_progress(*events, operation_id, n / chunk_size - 1, included,
                               static_cast<std::size_t>(n - chunk_size), static_cast<std::size_t>(n), analysis);
        }
    }
}

}  // namespace ondrel
