#pragma once
// The verified copy of a file, never over an existing one.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

// Copies one file to a destination that must not exist yet (nothing is ever replaced), then polls for it.
// The source is opened once, by the first attempt, and every retry copies that descriptor again.
Result<FsOperationResult> copy_verified(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                        const FsEnv& env);
// The same, keeping the opened source and the state of what was copied in `source`.
Result<FsOperationResult> copy_verified(const FsEntry& from, CopySource& source, const FsEntry& to,
                                        const FsOperationConfig& config, const FsEnv& env);
// Deletes one file for good and polls until it is gone, but only while its name gives the file in the
// state `copied`: a file that replaced it, or changed, since is kept. Only the cross-device move uses it,
// on the source it has just copied; user deletions go through trash_verified.
Result<FsOperationResult> remove_verified(const FsEntry& p, const CopiedState& copied, const FsOperationConfig& config,
                                          const FsEnv& env);

}  // namespace ondrel
