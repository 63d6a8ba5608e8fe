#pragma once
// One program per data folder: an exclusive lock on a file inside it, held for the life of the process
// and given up by the system when the process ends, however it ends.

#include <filesystem>

#include "base/app_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

inline constexpr const char* kFolderLockName = "ondrel.lock";

class FolderLock {
public:
    explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    UniqueFd fd_;
};

// Takes the lock of `folder` (made when absent) without waiting. When another process holds it, the error
// says so and names the folder; nothing in the folder is changed then.
Result<FolderLock> lock_data_folder(const std::filesystem::path& folder);

}  // namespace ondrel
