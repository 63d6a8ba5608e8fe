#pragma once
// Shelving a processed source in place ("zz_" prefix) and finishing a move across file systems.

#include <filesystem>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/rename.hpp"

namespace ondrel {

// Renames the source within its folder to its shelved name (suffix mode); a name already starting
// "zz_" or "z_" is left where it is.
Result<RenameOutcome> shelve_verified(const FsEntry& source, const FsOperationConfig& config, char32_t delimiter,
                                      const FsEnv& env);

// Copy (verified), then delete the source (verified). Never undoes the copy; a failed removal is a result
// with success false, both files remaining.
Result<FsOperationResult> cross_device_move(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                            Clock::SteadyTime rename_start, bool rename_network, const FsEnv& env);

}  // namespace ondrel
