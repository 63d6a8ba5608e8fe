/*
 * Lets a path through to ingest in a fixed order: the grant check on the text as given, then
 * resolution, then the exclusion test. That test compares the resolved path with the canonical
 * root, so both sides are in resolved form, and the first failure ends the run.
 */
#include "services/fs/ipc_path_validation.hpp"

#include "platform/fs/file_status.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/path_validator/validate_path.hpp"

namespace ondrel {

Result<std::filesystem::path> validate_ipc_path(const std::filesystem::path& path, const std::filesystem::path& root,
                                                const HiddenAttributeProbe& hidden) {
    if (auto ok = ensure_path_in_grant(path, root); !ok) return fail(ok.error());
    auto resolved = validate_path(path);
    if (!resolved) return fail(resolved.error());
    auto canonical_root = canonicalize(root);
    if (!canonical_root) {
        return fail(AppError::path_validation("Failed to canonicalize root: " + canonical_root.error().message()));
    }
    auto meta = metadata(*resolved);
    if (!meta) return fail(AppError::path_validation("Failed to read metadata: " + meta.error().message()));
    // Set before the exclusion test, which is handed this metadata together with the probe.
    meta->hidden = hidden.is_hidden(*resolved);
    if (is_excluded_from_ingest(*resolved, *canonical_root, *meta, hidden)) {
        return fail(AppError::path_validation("Path is excluded from KQDW ingest"));
    }
    return resolved;
}

}  // namespace ondrel
