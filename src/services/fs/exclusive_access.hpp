#pragma once
// The policy over the exclusive-access wait: a timeout fails the operation only under strict access.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

Status acquire_exclusive_access(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env);

}  // namespace ondrel
