#pragma once
// The private folder of one PDF edit run (mode 0700, a fresh name under the temporary folder's
// kRunFoldersName), removed with its contents when the run ends. A run that was killed leaves its folder
// behind; the next run sweeps such leftovers. A live run holds a lock on its folder, so a run of another
// instance is never swept.

#include <filesystem>

#include "platform/fs/unique_fd.hpp"
#include "services/app_error.hpp"

namespace ondrel::pdf {

class RunFolder {
public:
    static Result<RunFolder> create(const std::filesystem::path& temp_dir);
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&&) = delete;
    ~RunFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    RunFolder(std::filesystem::path p, UniqueFd lock);
    std::filesystem::path path_;
    UniqueFd lock_;
};

// Removes the run folders under `parent` that no live run holds: only folders named as ours, owned by
// this user, mode 0700 and not links. Answers how many were removed. The caller holds the parent's lock.
std::size_t sweep_leftover_run_folders(const std::filesystem::path& parent);

}  // namespace ondrel::pdf
