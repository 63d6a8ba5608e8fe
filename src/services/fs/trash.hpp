#pragma once
// The verified move of an item into the trash.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

// Moves a file or folder into the desktop trash (never deletes), guarded, retried and verified gone.
// `is_dir` skips the guards.
Result<FsOperationResult> trash_verified(const FsEntry& p, bool is_dir, const FsOperationConfig& config,
                                         const FsEnv& env);

}  // namespace ondrel
