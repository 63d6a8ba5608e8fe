#include "commands/file_operations/granted_path.hpp"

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

}  // namespace ondrel
