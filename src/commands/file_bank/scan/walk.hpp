#pragma once
// The directory scan: checks, the depth-first walk, classification of each file and the chunks.

#include <optional>
#include <string>

#include "commands/file_bank/requests.hpp"
#include "commands/file_bank/scan/records.hpp"
#include "lib/app.hpp"
#include "platform/fs/file_status.hpp"
#include "services/app_error.hpp"

namespace ondrel {

struct ScanResult {
    std::string operation_id;
    std::vector<ScanEntry> included_files;
    ScanAnalysis analysis;
    // The answer; the entries are moved into it.
    json::Json into_json() &&;
};

inline constexpr std::uint64_t kDefaultScanChunkSize = 100;
// The excluded-count bucket of pipes, sockets and devices met under a document's name.
inline constexpr std::string_view kSpecialFileBucket = "(special file)";

// Counts the file and yields a candidate when its kind is one the file bank takes.
std::optional<ScanCandidate> classify_scan_file(const std::filesystem::path& path, const std::string& name,
                                                const FileMeta& meta, ScanAnalysis& analysis);
void count_excluded_file(const std::string& name, ScanAnalysis& analysis);

Result<ScanResult> walk_scan_root(App& app, const FileBankScanRequest& request);

}  // namespace ondrel
