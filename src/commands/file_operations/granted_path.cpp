#include "commands/file_operations/granted_path.hpp"

#include <fcntl.h>

#include "platform/fs/path_components.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/path_validator/validate_path.hpp"

namespace ondrel {

Result<std::filesystem::path> resolve_granted_path(const FileBankGrantRegistry& registry, const std::string& token,
                                                   const std::filesystem::path& path) {
    auto grant = registry.resolve_in_grant(token, path);
    if (!grant) return fail(grant.error());
    auto resolved = validate_path(path);
    if (!resolved) return fail(resolved.error());
    if (auto ok = validate_path_in_picked_root(*resolved, grant->picked_root); !ok) return fail(ok.error());
    return resolved;
}

std::expected<std::filesystem::path, int> confirm_granted_object(const FileBankGrantRegistry& registry,
                                                                 const std::string& token,
                                                                 const std::filesystem::path& resolved) {
    const auto granted = registry.roots_for_token(token);
    if (!granted) return std::unexpected(kLeftAnchor);
    const CheckedRoots roots(*granted);
    UniqueFd handle;
    // O_PATH: the object is only named, never opened for reading (a pipe or a device stays untouched). A
    // link put in its place is followed while it stays below the folder, and then names another path.
    if (const int err = roots.open(resolved, O_PATH, handle); err != 0) return std::unexpected(err);
    const auto now = path_of_opened(handle.get());
    if (!now || !pathc::equal(*now, resolved)) return std::unexpected(kChangedSinceCheck);
    return *now;
}

}  // namespace ondrel
