#pragma once
// Verified rename and move: never replaces an existing item (a taken destination gets a free suffixed
// name in suffix mode, or fails in exact mode), waits for exclusive access, renames under the retry,
// finishes a move across file systems by copy+delete, and polls until the destination is seen.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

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
// `first_attempt_error`: a caller that has made the first rename call itself and seen it fail passes its
// errno, which then stands for that call (the same attempt, not one more).
Result<RenameOutcome> rename_verified(const FsEntry& from, const FsEntry& to, const FsOperationConfig& config,
                                      char32_t delimiter, bool allow_suffix, const FsEnv& env,
                                      const std::function<Status()>& when_taken = {}, int first_attempt_error = 0);

// Whether a rename in suffix mode may leave the free name to the rename itself: the planned `name` and
// every suffixed form of it pass the delimiter and destination-name rules, so only a taken name changes
// what happens. The two halves apart, for a run that asks the delimiter's once.
bool renamed_name_decides(std::string_view name, char32_t delimiter);
bool suffix_delimiter_decides(char32_t delimiter);
bool destination_name_decides(std::string_view name);

// The result of a rename that has moved its item within one file system, `retry_count` attempts after the
// first: the destination polled for until it is seen (and, on a network path, hydrated); success, or the
// uncertain result that says it was not seen.
Result<FsOperationResult> renamed_result(const FsEntry& final_entry, std::uint32_t retry_count, bool network,
                                         Clock::SteadyTime start, const FsOperationConfig& config, const FsEnv& env);

// Only EXDEV crosses devices on Linux (17 is EEXIST here and must never lead to copy+delete).
bool is_cross_device_errno(int err);

}  // namespace ondrel
