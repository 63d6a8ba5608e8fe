#pragma once
// Turning proposals into plans: every path checked against the picked root, the grant and the disk.
// Building never changes anything on disk.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/app_error.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/plan/plan_model.hpp"

namespace ondrel::plan {

// The grant's roots, each with the folder the grant holds for it.
using Roots = std::vector<HeldRoot>;

struct PlanCore {
    std::vector<FsPlanStep> steps;                 // moves and renames in request order
    std::vector<std::string> missing_parent_dirs;  // component-unique, first text kept
};

// The moves and renames of `changes`; `organize_ids`, when given, has one id per change.
Result<PlanCore> build_fs_plan(const std::vector<ProposedFileChange>& changes,
                               const std::optional<std::vector<std::string>>& organize_ids,
                               const std::string& picked_root, const Roots& granted, const FsOperationConfig& config,
                               const FsEnv& env);

// createDirectory steps, shallowest first (stable).
std::vector<FsPlanStep> sorted_directory_list(const std::vector<std::string>& folders);

// The picked root must exist and canonicalise.
Status check_picked_root_on_disk(const std::string& picked_root);

Result<FsPlan> build_plan_from_changes(const std::vector<ProposedFileChange>& changes, const std::string& picked_root,
                                       const Roots& granted, const FsOperationConfig& config, const FsEnv& env);

Result<FsPlan> build_organize_execution(const std::string& picked_root, const std::string& tool_call_id,
                                        const std::vector<OrganizeExecuteOperation>& operations,
                                        const FsOperationConfig& config, const Roots& granted, const FsEnv& env);

// Folders in the order first added; one that is component-equal to a folder already there is not added.
class FolderList {
public:
    FolderList() = default;
    explicit FolderList(std::vector<std::string> folders);  // assumed already free of repeats
    void add(const std::string& folder);
    const std::vector<std::string>& folders() const { return folders_; }
    std::vector<std::string> release() && { return std::move(folders_); }

private:
    std::vector<std::string> folders_;
    std::unordered_set<std::string> keys_;
};

// A new plan id and creation time around `steps`.
FsPlan make_plan(std::vector<FsPlanStep> steps, const std::string& picked_root, const FsEnv& env);

}  // namespace ondrel::plan
