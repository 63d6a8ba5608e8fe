#pragma once
// What one step of a plan run came to, as the executor records it for the step's result and its rollback.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/fs/fs_entry.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/plan/plan_results.hpp"

namespace ondrel::plan {

struct CheckedFolder;

// Where a rename or move left its item, for the rollback. Kept for every step of a run, so without their
// texts: the rollback gives them back the texts of its step. An item moved between checked folders keeps
// only the two folders; its entries are made when a rollback asks for them.
class MovedItem {
public:
    MovedItem(FsEntry from, FsEntry reached)
        : entries_(std::make_unique<const std::pair<FsEntry, FsEntry>>(std::move(from), std::move(reached))) {}
    MovedItem(std::shared_ptr<const CheckedFolder> from, std::shared_ptr<const CheckedFolder> reached)
        : from_folder_(std::move(from)), reached_folder_(std::move(reached)) {}

    // The entries, shown as the rollback's texts (the last name of a text is the entry's name).
    FsEntry from_as(const std::string& shown) const;
    FsEntry reached_as(const std::string& shown) const;

private:
    std::unique_ptr<const std::pair<FsEntry, FsEntry>> entries_;
    std::shared_ptr<const CheckedFolder> from_folder_;
    std::shared_ptr<const CheckedFolder> reached_folder_;
};

struct StepOutcome {
    StepStatus status = StepStatus::Skipped;
    std::optional<FsOperationResult> fs_result;
    std::optional<std::string> message;
    std::optional<std::string> executed_path;  // raw bytes of the path reached
    std::optional<MovedItem> moved;
};

inline StepStatus status_of(const FsOperationResult& r) {
    return r.success ? StepStatus::Succeeded : StepStatus::Failed;
}

}  // namespace ondrel::plan
