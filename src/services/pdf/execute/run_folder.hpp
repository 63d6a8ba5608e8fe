#pragma once
// The private folder of one PDF edit run (mode 0700, a fresh name under the temporary folder's
// kRunFoldersName), removed with its contents when the run ends. A run that was killed leaves its folder
// behind; the program's start and the next run sweep such leftovers. A live run holds a lock on its
// folder, so a run of another instance is never swept.

#include <filesystem>

#include "base/app_error.hpp"
#include "platform/fs/unique_fd.hpp"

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

// The sweep at start, for the runs' folder under `temp_dir` when there is one: only a folder of this
// user's, mode 0700 and no link; skipped while another instance holds the folder's lock (it is making a
// run, and sweeps as it does). Never creates anything. Answers how many were removed.
std::size_t sweep_run_folders_at_start(const std::filesystem::path& temp_dir);

}  // namespace ondrel::pdf
