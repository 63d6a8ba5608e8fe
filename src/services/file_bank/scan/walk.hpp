#pragma once
// The directory scan: checks, the depth-first walk, classification of each file and the chunks.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/app_error.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/task_pool.hpp"
#include "platform/shell/shell.hpp"
#include "services/file_bank/scan/records.hpp"
#include "services/file_bank/scan/request.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/operation_types.hpp"
#include "services/sidecar_store/store.hpp"

namespace ondrel {

// What a scan takes from the running program.
struct ScanContext {
    Clock& clock;
    TaskPool& blocking;  // the sidecar checks run here
    Shell& events;       // where the progress of a folder's scan goes
    // The store asked which files have a sidecar, opened once the scanned path is found.
    std::function<Result<sidecar::SidecarStore>()> open_store;
};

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

// The scanned folder, opened once below the grant's folder it was checked in: the walk lists it and
// everything below it through this handle.
struct ScanTree {
    std::shared_ptr<const UniqueFd> base;
    std::filesystem::path shown;  // its path as the request gave it; entries are shown below it
    FileIdentity identity;
};

// Walks the tree depth first (a folder's own files before its subfolders), counting into `analysis` and
// handing each candidate to `take` in walk order. Every folder is opened from the tree's handle with no
// link followed and must be the folder its parent listed: one swapped since (for a link, another folder
// or a file) fails the walk with its path instead of being listed.
Status walk_scan_tree(const ScanTree& tree, bool include_subfolders, const FsEnv& env, ScanAnalysis& analysis,
                      const std::function<void(ScanCandidate)>& take);

Result<ScanResult> walk_scan_root(const ScanContext& context, const FileBankGrantRegistry& grants,
                                  const FileBankScanRequest& request);
// The scan once the grant was found to hold the request's path: the grant's roots are opened as it
// holds them, and a root that names another folder since reaches nothing.
Result<ScanResult> scan_granted_root(const ScanContext& context, const FileBankScanRequest& request,
                                     const GrantResolution& grant);

}  // namespace ondrel
