#pragma once
// Runs a plan's steps strictly in order through the verified operations: idempotent skips, a stop at the
// first failure with the finished moves and renames rolled back newest first, and an optional wall-clock
// limit tested before each step. Never fails as a whole: every failure ends up in a step result.

#include <memory>
#include <optional>

#include "services/fs/operation_types.hpp"
#include "services/fs/plan/builder.hpp"
#include "services/fs/plan/plan_model.hpp"
#include "services/fs/plan/plan_results.hpp"

namespace ondrel::plan {

// What a finished run still holds (its folders held open and watched, its records of the steps): given
// `leftovers`, the run hands it there instead of taking it down before it returns, so that a caller may
// answer first. It refers to nothing of the caller's any more.
using RunLeftovers = std::shared_ptr<const void>;

PlanExecutionResult execute_plan_steps(const std::optional<OrganizeRunContext>& context, const FsPlan& plan,
                                       const FsOperationConfig& config, char32_t delimiter, const Roots& roots,
                                       const ProgressSink& progress, const FsEnv& env,
                                       RunLeftovers* leftovers = nullptr);

}  // namespace ondrel::plan
