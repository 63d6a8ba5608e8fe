/*
 * Resolves a path whose last name may not exist yet, failing with a path validation error that
 * names the step that went wrong.
 */
#include "services/path_validator/validate_path.hpp"

#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"
#include "services/path_validator/picked_root.hpp"

namespace ondrel {

Result<std::filesystem::path> validate_path(const std::filesystem::path& path) {
    if (auto ok = reject_filesystem_root(path); !ok) return fail(ok.error());
    std::filesystem::path candidate;
    if (path_exists(path)) {
        auto c = canonicalize(path);
        if (!c) return fail(AppError::path_validation("Path canonicalization failed: " + c.error().message()));
        candidate = *c;
    } else {
        // Only the folder is resolved, and the name is added as written: /link/new.pdf, with /link
        // leading to /data, becomes /data/new.pdf.
        const auto parent = pathc::parent(path);
        if (!parent) return fail(AppError::path_validation("Invalid path structure"));
        if (!path_exists(*parent)) return fail(AppError::path_validation("Parent directory does not exist"));
        auto pc = canonicalize(*parent);
        if (!pc) return fail(AppError::path_validation("Parent canonicalization failed: " + pc.error().message()));
        const auto name = pathc::file_name(path);
        if (!name) return fail(AppError::path_validation("Invalid file name"));
        candidate = pathc::join(*pc, *name);
    }
    // The first check saw only the written text. A link such as /home/x leading to / has a name
    // there but resolves to a root.
    if (auto ok = reject_filesystem_root(candidate); !ok) return fail(ok.error());
    return candidate;
}

}  // namespace ondrel
