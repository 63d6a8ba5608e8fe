#pragma once
// Guards before a user's file is changed: cloud/network paths, cloud placeholders, and files that another
// process holds open.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

inline constexpr std::uint32_t kPlaceholderAttributeMask = 0x441000;

// By text alone: two leading separators, a drive letter E: to Z:, or a cloud folder marker.
bool is_network_path(const std::filesystem::path& p);
// The cloud folder marker of that rule within the text that follows a separator of a path: a marker at its
// start or right after a separator inside it.
bool names_cloud_folder(std::string_view after_separator);
// The text rule, or a network/user-space file system under the path (through env's system).
bool is_network_path_on(const FsEntry& p, const FsEnv& env);

bool is_cloud_placeholder(const FsEntry& p, const FsEnv& env);
// Only for an existing network path: waits until it is no longer a placeholder, up to the timeout.
Status wait_for_placeholder_hydration(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);
// Polls until no other process has the file open; the error is the timeout message.
std::expected<void, std::string> wait_for_exclusive_access(const FsEntry& p, std::uint64_t timeout_ms,
                                                           std::uint64_t poll_ms, const FsEnv& env);

}  // namespace ondrel
