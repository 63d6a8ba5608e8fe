/*
 * Shelves the source files of operations that succeeded, once the run's result rows are known.
 * Sources are first gathered into a set, so a file read by several operations is handled once.
 * Each then passes through existence, canonical form, root, protection and grant checks before the
 * rename. A failure at any stage costs only that source: it is logged and the loop continues, so
 * the answer lists just the files really shelved.
 */
#include "services/pdf/execute/shelve.hpp"

#include <spdlog/spdlog.h>

#include "base/text/lossy_path.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/fs/shelve.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/path_validator/validate_path.hpp"
#include "services/pdf/graph/topo.hpp"

namespace ondrel::pdf {

namespace {

// Chooses by rows and not by operations, because only a row tells whether its operation succeeded.
// An input shared by a successful and a failed operation is still collected through the successful
// one.
PathSet sources_to_shelve(const Path& root, const std::vector<PdfEditOperation>& ops,
                          const std::vector<PdfEditOperationResult>& rows, const PathSet& intermediates) {
    const auto selected = successful_intermediate_operations(root, ops, rows, intermediates);
    PathSet sources;
    for (const auto& row : rows) {
        // The bound check comes before the index is used on ops below.
        if (!row.ok || row.index >= ops.size()) continue;
        // Success of an intermediate step alone is not enough: its sources count only if
        // successful_intermediate_operations selected it. Otherwise the originals could be shelved
        // although the chain they feed gave no final file.
        if (row.is_intermediate && !selected.contains(static_cast<std::size_t>(row.index))) continue;
        for (const auto& in : resolved_inputs(root, ops[static_cast<std::size_t>(row.index)])) sources.insert(in);
    }
    return sources;
}

}  // namespace

std::vector<ShelvedSource> shelve_processed_sources(const Path& root, const std::vector<HeldRoot>& granted,
                                                    const std::vector<PdfEditOperation>& ops,
                                                    const std::vector<PdfEditOperationResult>& rows,
                                                    const PathSet& intermediates, char32_t delimiter,
                                                    const FsEnv& env) {
    const FsOperationConfig config;
    std::vector<ShelvedSource> shelved;
    const PathSet sources = sources_to_shelve(root, ops, rows, intermediates);
    // The granted folders are opened once; each source is renamed below the one it was checked in.
    const CheckedRoots opened(granted);
    for (const auto& source : sources.items()) {
        const std::string shown = text::path_to_string_lossy(source);
        // When ops hold the requested paths, an intermediate file appears among the sources under
        // a path where it was never written, because it lives in the run's folder. Such entries
        // end here, which is expected and so logged only at debug level.
        if (!verify_path_exists(source, config, env)) {
            spdlog::debug("shelve_processed_sources: skipping {} (not on disk)", shown);
            continue;
        }
        // Every later check and the rename use this canonical path, not the requested spelling, so
        // what was checked is also what gets renamed.
        auto canonical = validate_path(source);
        if (!canonical) {
            spdlog::warn("shelve_processed_sources: skipping {} (canonicalize failed): {}", shown,
                         canonical.error().display());
            continue;
        }
        const std::string canonical_text = text::path_to_string_lossy(*canonical);
        if (auto ok = ensure_path_in_grant(*canonical, root); !ok) {
            spdlog::warn("shelve_processed_sources: skipping {} (outside picked root): {}", canonical_text,
                         ok.error().display());
            continue;
        }
        if (auto ok = validate_path_in_picked_root(*canonical, root); !ok) {
            spdlog::warn("shelve_processed_sources: skipping {} (protected path): {}", canonical_text,
                         ok.error().display());
            continue;
        }
        // Lying under the picked root is not sufficient; the source must also be covered by one of
        // the granted folders.
        if (auto ok = ensure_under_any_root(granted, *canonical); !ok) {
            spdlog::warn("shelve_processed_sources: skipping {} (outside grant picks): {}", canonical_text,
                         ok.error().display());
            continue;
        }
        // Ties the source to one of the folders opened before the loop, and shelve_verified works
        // from that entry instead of a fresh path lookup.
        auto entry = opened.entry_for(*canonical);
        if (!entry) {
            spdlog::warn("shelve_processed_sources: skipping {} (outside the opened grant folders): {}", canonical_text,
                         entry.error().display());
            continue;
        }
        auto outcome = shelve_verified(*entry, config, delimiter, env);
        if (!outcome) {
            spdlog::warn("shelve_processed_sources: shelve_verified failed for {}: {}", canonical_text,
                         outcome.error().display());
            continue;
        }
        // There are two layers of failure: the call itself may fail, or it may return a result
        // that reports no success. Both must be ruled out before final_path is reported.
        if (!outcome->fs_result.success) {
            spdlog::warn("shelve_processed_sources: shelve unsuccessful for {} ({})", canonical_text,
                         outcome->fs_result.message.value_or("no detail"));
            continue;
        }
        // The final path is taken from the outcome because the name may have received a suffix.
        shelved.push_back({canonical_text, text::path_to_string_lossy(outcome->final_path), outcome->suffix_applied});
    }
    return shelved;
}

}  // namespace ondrel::pdf
