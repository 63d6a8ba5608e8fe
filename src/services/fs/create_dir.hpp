#pragma once
// The verified creation of a folder and its missing parents.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

// Creates a folder and any missing parents, retried, then polls until it is seen.
Result<FsOperationResult> create_dir_all_verified(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);

}  // namespace ondrel
