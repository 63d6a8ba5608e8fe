#include "services/fs/plan/executor.hpp"

#include <functional>
#include <set>

#include <spdlog/spdlog.h>

#include "base/text/lossy_path.hpp"
#include "platform/fs/resolution_memo.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/fs/create_dir.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/fs/plan/fast_rename.hpp"
#include "services/fs/plan/plan_paths.hpp"
#include "services/fs/plan/step_outcome.hpp"
#include "services/fs/rename.hpp"
#include "services/fs/trash.hpp"
#include "services/path_validator/picked_root.hpp"
#include "services/path_validator/resolved_checks.hpp"
#include "services/path_validator/resolved_path.hpp"

namespace ondrel::plan {

namespace {

struct CompletedStep {
    std::optional<std::string> reached_other_name;  // the path it reached, when not the step's destination
    const FsPlanStep* step;
    std::optional<MovedItem> moved;
};

StepOutcome skipped(std::string message) {
    return {StepStatus::Skipped, std::nullopt, std::move(message), std::nullopt, std::nullopt};
}

// The fast path needs roots that are folders: a granted file holds some names of its folder and not others.
bool folders_only(const std::vector<ResolvedRoot>& roots) {
    for (const auto& r : roots) {
        if (!r.canonical || !r.is_dir) return false;
    }
    return true;
}

class Run {
public:
    Run(const std::optional<OrganizeRunContext>& context, const FsPlan& plan, const FsOperationConfig& config,
        char32_t delimiter, const Roots& roots, const ProgressSink& progress, const FsEnv& env)
        : context_(context),
          plan_(plan),
          config_(config),
          delimiter_(delimiter),
          progress_(progress),
          env_(env),
          opened_(plan.picked_root, roots),
          picked_(ResolvedRoot::of(plan.picked_root)) {
        // The roots were resolved while opening them; every step's checks reuse those answers.
        granted_.reserve(roots.size());
        for (const auto& r : roots) granted_.push_back(ResolvedRoot::of(r.path));
        folders_ = granted_;
        folders_.push_back(picked_);
        checked_folders_.emplace(config.detect_network_paths && env.sys().direct_calls() && folders_only(folders_) &&
                                 suffix_delimiter_decides(delimiter));
        roots_memo_.seal();
        results_.reserve(plan.steps.size());
        completed_.reserve(plan.steps.size());
    }

    PlanExecutionResult execute() {
        const auto start = env_.clock().now();
        std::optional<std::uint64_t> limit;
        if (context_) limit = context_->wall_clock_limit_ms;
        std::optional<std::size_t> not_attempted_from;
        bool rolled_back = false;
        bool wall_clock = false;

        for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
            const FsPlanStep& step = plan_.steps[i];
            if (limit && env_.elapsed_ms(start) >= *limit) {
                spdlog::warn("fs plan execution wall-clock limit exceeded before step {} (plan {})", i, plan_.id);
                rollback();
                rolled_back = wall_clock = true;
                not_attempted_from = i;
                break;
            }
            send(step, i, StepStatus::Pending, std::nullopt);
            Result<StepOutcome> outcome = run_step(step);
            if (!outcome) {
                const std::string text = outcome.error().display();
                send(step, i, StepStatus::Failed, text);
                results_.push_back(result_of(step, StepStatus::Failed, std::nullopt, text, std::nullopt));
                rollback();
                rolled_back = true;
                break;
            }
            StepOutcome& o = *outcome;
            // The item may have moved after all when its verification stayed uncertain: let the rollback
            // try to bring it back.
            if (o.status == StepStatus::Succeeded ||
                (o.status == StepStatus::Failed && o.fs_result && o.fs_result->verification_uncertain)) {
                std::optional<std::string> other;
                if (o.executed_path && *o.executed_path != step.to_path) other = o.executed_path;
                completed_.push_back({std::move(other), &step, std::move(o.moved)});
            }
            send(step, i, o.status, o.message);
            results_.push_back(
                result_of(step, o.status, std::move(o.fs_result), std::move(o.message), std::move(o.executed_path)));
            if (o.status == StepStatus::Failed) {
                rollback();
                rolled_back = true;
                break;
            }
        }

        if (not_attempted_from) {
            static const std::string kText = "Wall-clock limit exceeded before this step could run";
            for (std::size_t i = *not_attempted_from; i < plan_.steps.size(); ++i) {
                const auto& step = plan_.steps[i];
                results_.push_back(result_of(step, StepStatus::NotAttempted, std::nullopt, kText, std::nullopt));
                send(step, i, StepStatus::NotAttempted, kText);
            }
        }

        PlanExecutionResult r;
        r.plan_id = plan_.id;
        r.duration_ms = env_.elapsed_ms(start);
        r.rolled_back = rolled_back;
        r.wall_clock_timeout_exceeded = wall_clock;
        r.overall_success = !rolled_back;
        for (const auto& s : results_) {
            if (s.status != StepStatus::Skipped && s.status != StepStatus::Succeeded) r.overall_success = false;
        }
        r.step_results = std::move(results_);
        return r;
    }

private:
    const OrganizeRunContext* context_ptr() const { return context_ ? &*context_ : nullptr; }

    void send(const FsPlanStep& step, std::size_t index, StepStatus status, std::optional<std::string> error) {
        if (!progress_) return;
        progress_(build_step_progress(plan_.id, step.id, index, plan_.steps.size(), status, std::move(error),
                                      context_ptr(), step.organize_operation_id));
    }

    static StepResult result_of(const FsPlanStep& step, StepStatus status, std::optional<FsOperationResult> fs,
                                std::optional<std::string> error, std::optional<std::string> executed) {
        // The page sees text; the run itself keeps the exact bytes for the rollback.
        std::optional<std::string> shown;
        if (executed) shown = text::utf8_lossy(std::move(*executed));
        return StepResult{step.id,          status,           std::move(fs),
                          std::move(error), std::move(shown), step.organize_operation_id};
    }

    Result<StepOutcome> run_step(const FsPlanStep& step) {
        const ResolvedRoot& root = picked_;
        // Each path is resolved once; its checks and its entry all answer from that one value, and the
        // operation then acts through the entry alone. A path that could not be resolved that way takes
        // the full checks, whose answers this memo keeps for the step.
        // The fast path resolves nothing: a step it takes needs no memo.
        std::optional<ResolutionMemo> checks;
        switch (step.operation) {
            case FsOperation::Rename:
            case FsOperation::Move: {
                if (!step.from_path) return fail(AppError::plan_validation("Missing from_path"));
                auto fast = try_fast_rename(step, *checked_folders_, config_, env_);
                if (fast.outcome) return std::move(*fast.outcome);
                checks.emplace();
                auto from = ResolvedPath::of(*step.from_path, folders_);
                // A rename stays in its folder: that folder's lookup is the source's. Its new name is not
                // looked up: the rename never replaces, so only a taken name needs the checks again.
                auto to = ResolvedPath::free_name_beside(step.to_path, folders_, from);
                if (auto ok = ensure_path_in_grant(from, root); !ok) return fail(ok.error());
                if (auto ok = ensure_path_or_parent_in_grant(to, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(from, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(to, root); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root(granted_, from); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root_or_parent(granted_, to); !ok) return fail(ok.error());
                if (components_equal(*step.from_path, step.to_path)) {
                    return skipped("Source and destination are the same (idempotent skip)");
                }
                const bool source_seen = from.resolved() && from.exists();
                const bool to_looked_up = to.name_looked_up();
                const auto new_folders = checked_folders_->new_folders(step, from, to);
                auto entries = opened_.entries_for(std::move(from), std::move(to));
                if (!entries) return fail(entries.error());
                if (new_folders) checked_folders_->add(*new_folders, entries->first, entries->second);
                checks.reset();
                // Two pointers: held in the function itself, nothing allocated per step.
                const std::function<Status()> taken_checks = [this, &step] { return taken_name_checks(step); };
                return rename_or_move(std::move(entries->first), entries->second, source_seen,
                                      to_looked_up ? std::function<Status()>() : taken_checks, fast.rename_error);
            }
            case FsOperation::CreateDirectory: {
                checks.emplace();
                const auto to = ResolvedPath::of(step.to_path, folders_);
                if (auto ok = ensure_path_or_parent_in_grant(to, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(to, root); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root_or_parent(granted_, to); !ok) return fail(ok.error());
                auto target = opened_.entry_for(to);
                if (!target) return fail(target.error());
                checks.reset();
                auto r = create_dir_all_verified(*target, config_, env_);
                if (!r) return fail(r.error());
                // A creation whose verification stayed uncertain still counts as done.
                return StepOutcome{StepStatus::Succeeded, *r, std::nullopt, std::nullopt, std::nullopt};
            }
            case FsOperation::DeleteFile:
            case FsOperation::DeleteDirectory: {
                checks.emplace();
                const bool is_dir = step.operation == FsOperation::DeleteDirectory;
                if (!step.from_path) {
                    return fail(AppError::plan_validation(is_dir ? "Missing from_path for delete directory"
                                                                 : "Missing from_path for delete file"));
                }
                const auto from = ResolvedPath::of(*step.from_path, folders_);
                if (auto ok = ensure_path_in_grant(from, root); !ok) return fail(ok.error());
                if (auto ok = validate_path_in_picked_root(from, root); !ok) return fail(ok.error());
                if (auto ok = ensure_under_any_root(granted_, from); !ok) return fail(ok.error());
                auto target = opened_.entry_for(from);
                if (!target) return fail(target.error());
                checks.reset();
                if (!verify_path_exists(*target, config_, env_)) {
                    return skipped(is_dir ? "Directory already removed (idempotent skip)"
                                          : "File already removed (idempotent skip)");
                }
                auto r = trash_verified(*target, is_dir, config_, env_);
                if (!r) return fail(r.error());
                return StepOutcome{status_of(*r), *r, r->message, std::nullopt, std::nullopt};
            }
        }
        return fail(AppError::plan_validation("unknown operation"));
    }

    // The destination's checks as a taken name gets them.
    Status taken_name_checks(const FsPlanStep& step) const {
        const auto taken = ResolvedPath::of(step.to_path, folders_);
        if (auto ok = ensure_path_or_parent_in_grant(taken, picked_); !ok) return ok;
        if (auto ok = validate_path_in_picked_root(taken, picked_); !ok) return ok;
        return ensure_under_any_root_or_parent(granted_, taken);
    }

    // `source_seen`: the step's resolution has just found the source as an entry of its folder.
    // `taken_checks`: what is left to check of the destination should its name be taken.
    // `first_rename_error`: the errno of a rename of this step already tried on the fast path (a taken name).
    Result<StepOutcome> rename_or_move(FsEntry source, const FsEntry& destination, bool source_seen,
                                       const std::function<Status()>& taken_checks, int first_rename_error) {
        // The destination matters only when the source is gone; a present source is renamed whatever the
        // destination holds, so its (usually absent) destination is not polled for. A local source the
        // resolution found is not asked about again: should it vanish before the rename, nothing has moved
        // when the rename fails, and the step goes on as for a source found missing.
        const bool seen_local = source_seen && known_local(source, config_, env_);
        if (seen_local || verify_path_exists(source, config_, env_)) {
            auto r =
                rename_verified(source, destination, config_, delimiter_, true, env_, taken_checks, first_rename_error);
            if (!r) {
                if (!seen_local || verify_path_exists(source, config_, env_)) return fail(r.error());
                return missing_source(destination, taken_checks);
            }
            const StepStatus status = status_of(r->fs_result);
            std::optional<std::string> message = r->fs_result.message;
            return StepOutcome{status, std::move(r->fs_result), std::move(message), r->final_path.native(),
                               MovedItem(std::move(source).shown_as({}), std::move(r->final_entry).shown_as({}))};
        }
        return missing_source(destination, taken_checks);
    }

    Result<StepOutcome> missing_source(const FsEntry& destination, const std::function<Status()>& taken_checks) {
        if (verify_path_exists(destination, config_, env_)) {
            if (taken_checks) {
                if (auto ok = taken_checks(); !ok) return fail(ok.error());
            }
            return skipped("Already done (idempotent skip)");
        }
        return fail(AppError::file_system("Source file missing and destination does not exist"));
    }

    void rollback() {
        std::set<std::string> undone;
        for (auto it = completed_.rbegin(); it != completed_.rend(); ++it) {
            const FsPlanStep& step = *it->step;
            if ((step.operation != FsOperation::Rename && step.operation != FsOperation::Move) || !step.from_path) {
                continue;
            }
            const std::string current = it->reached_other_name.value_or(step.to_path);
            // Back to exactly where it was: an occupied source path makes the undo fail. The item goes back
            // through the folders its step was checked in.
            const FsEntry back_from = it->moved ? it->moved->reached_as(current) : FsEntry(current);
            const FsEntry back_to = it->moved ? it->moved->from_as(*step.from_path) : FsEntry(*step.from_path);
            auto r = rename_verified(back_from, back_to, config_, delimiter_, false, env_);
            if (!r) {
                spdlog::error("Rollback failed for {} -> {}: {}", current, *step.from_path, r.error().display());
                continue;
            }
            undone.insert(step.id);
            std::size_t index = 0;
            for (std::size_t k = 0; k < plan_.steps.size(); ++k) {
                if (plan_.steps[k].id == step.id) {
                    index = k;
                    break;
                }
            }
            send(step, index, StepStatus::RolledBack, std::nullopt);
        }
        for (auto& r : results_) {
            if (undone.contains(r.step_id)) r.status = StepStatus::RolledBack;
        }
    }

    const std::optional<OrganizeRunContext>& context_;
    const FsPlan& plan_;
    const FsOperationConfig& config_;
    char32_t delimiter_;
    const ProgressSink& progress_;
    const FsEnv& env_;
    ResolutionMemo roots_memo_;
    CheckedRoots opened_;
    ResolvedRoot picked_;
    std::vector<ResolvedRoot> granted_;
    std::vector<ResolvedRoot> folders_;  // every root, for the resolution of each step's paths
    std::optional<CheckedFolders> checked_folders_;
    std::vector<StepResult> results_;
    std::vector<CompletedStep> completed_;
};

}  // namespace

PlanExecutionResult execute_plan_steps(const std::optional<OrganizeRunContext>& context, const FsPlan& plan,
                                       const FsOperationConfig& config, char32_t delimiter, const Roots& roots,
                                       const ProgressSink& progress, const FsEnv& env, RunLeftovers* leftovers) {
    auto run = std::make_shared<Run>(context, plan, config, delimiter, roots, progress, env);
    PlanExecutionResult result = run->execute();
    // Taken down later, the run touches none of what it was given: its members hold their own.
    if (leftovers != nullptr) *leftovers = std::move(run);
    return result;
}

}  // namespace ondrel::plan
