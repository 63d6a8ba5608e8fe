#pragma once
// Runs a plan's steps strictly in order through the verified operations: idempotent skips, a stop at the
// first failure with the finished moves and renames rolled back newest first, and an optional wall-clock
// limit tested before each step. Never fails as a whole: every failure ends up in a step result.

#include <optional>

#include "services/fs/operation_types.hpp"
#include "services/fs/plan/builder.hpp"
#include "services/fs/plan/plan_model.hpp"
#include "services/fs/plan/plan_results.hpp"

namespace ondrel::plan {

PlanExecutionResult execute_plan_steps(const std::optional<OrganizeRunContext>& context, const FsPlan& plan,
                                       const FsOperationConfig& config, char32_t delimiter, const Roots& roots,
                                       const ProgressSink& progress, const FsEnv& env);

}  // namespace ondrel::plan
