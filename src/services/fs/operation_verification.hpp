#pragma once
// Confirms an operation's effect by polling: up to `verification_attempts` checks `verification_delay_ms`
// apart, cut short after `verification_timeout_ms`. Never fails: errors count as "not yet seen".
// An absence seen on a local file system (network detection on) is final at the first check.

#include <filesystem>

#include "services/fs/operation_types.hpp"

namespace ondrel {

bool verify_path_exists(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);
bool verify_path_not_exists(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);
// Network detection on, and neither the path's text nor its file system is a network one: what is seen
// there needs no second look.
bool known_local(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);

}  // namespace ondrel
