#pragma once
// Verified rename and move: never replaces an existing item (a taken destination gets a free suffixed
// name in suffix mode, or fails in exact mode), waits for exclusive access, renames under the retry,
// finishes a move across file systems by copy+delete, and polls until the destination is seen.

#include <filesystem>
#include <functional>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

struct RenameOutcome {
    std::filesystem::path final_path;  // `to`, or its suffixed form
    FsEntry final_entry;               // the same, as an entry of `to`'s folder
    FsOperationResult fs_result;
    bool suffix_applied = false;
};

// `when_taken`, in suffix mode: what the caller has left to check of `to` until it is found taken (its
// checks made as for a name that is free). It runs before a free name is looked for; its error is the result.
Result<RenameOutcome> rename_verified(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                      char32_t delimiter, bool allow_suffix, const FsEnv& env,
                                      const std::function<Status()>& when_taken = {});

// Only EXDEV crosses devices on Linux (17 is EEXIST here and must never lead to copy+delete).
bool is_cross_device_errno(int err);

}  // namespace ondrel
