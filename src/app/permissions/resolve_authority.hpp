#pragma once
// Turns the permission data (the app's own manifest, the shell services' manifests and the window
// capabilities) into the table that decides every call from a page.

#include <string_view>
#include <vector>

#include "app/command_authority.hpp"

namespace ondrel {

struct PermissionSources {
    std::string_view app_manifest;       // JSON text
    std::string_view service_manifests;  // JSON text
    // JSON texts, in the order they are expanded (their entries come in this order).
    std::vector<std::string_view> capabilities;
};

// Throws std::invalid_argument naming the first fault: a reference to no permission, a pattern that
// does not compile, a malformed file. There is no partial table.
CommandAuthority resolve_command_authority(const PermissionSources& sources);

// The compiled-in data of config/permissions and config/capabilities (capabilities by file name).
PermissionSources embedded_permission_sources();

// "allow-" or "deny-" and the command name with every "_" replaced by "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

}  // namespace ondrel
