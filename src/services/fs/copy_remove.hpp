#pragma once

#include <filesystem>

#include "services/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

// Copies one file to a destination that must not exist yet (nothing is ever replaced), then polls for it.
Result<FsOperationResult> copy_verified(const FsEntry& from, const FsEntry& to,
                                        const FsOperationConfig& config, const FsEnv& env);
// Deletes one file for good and polls until it is gone. Only the cross-device move uses it, on the source
// it has just copied; user deletions go through trash_verified.
Result<FsOperationResult> remove_verified(const FsEntry& p, const FsOperationConfig& config,
                                          const FsEnv& env);

}  // namespace ondrel
