#pragma once
// One chunk of a scan: sidecar flags for its candidates, entries appended, an event per full chunk.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/file_bank/scan/records.hpp"
#include "lib/app.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel {

// Sends one "file-bank:scan-progress" with copies of the entries [from, to) and of the analysis.
void emit_scan_progress(App& app, const std::string& operation_id, std::uint64_t chunk_index,
                        const std::vector<ScanEntry>& included, std::size_t from, std::size_t to,
                        const ScanAnalysis& analysis);

// `events` may be null (a single-file root): then nothing is sent.
void collect_scan_entries(const std::vector<ScanCandidate>& chunk, std::vector<ScanEntry>& included,
                          const ScanAnalysis& analysis, const sidecar::SidecarStore& store, App* events,
                          TaskPool& blocking, const std::string& operation_id, std::uint64_t chunk_size);

}  // namespace ondrel
