#include "commands/plan_operations/plan_commands.hpp"
#include "commands/plan_operations/plan_run_setup.hpp"
#include "services/fs/plan/executor.hpp"

namespace ondrel {

Result<WrittenAnswer> execute_fs_plan(CommandInvocation& call) {
    const auto plan = std::make_shared<const plan::FsPlan>(call.arg<plan::FsPlan>("plan"));
    // The plan and what its run still holds go once the answer has left.
    call.keep_until_answered(plan);
    const auto grant_token = call.arg<std::string>("grantToken");
    auto roots = plan::picked_root_and_roots(call.app(), plan->picked_root, grant_token);
    if (!roots) return fail(roots.error());
    const FsEnv env(call.app().clock());
    // No time limit and no tool call: the page waits for this answer.
    plan::RunLeftovers leftovers;
    auto result = std::make_shared<const plan::PlanExecutionResult>(
        plan::execute_plan_steps(std::nullopt, *plan, plan::plan_run_config(false), U'-', *roots,
                                 plan::emit_step_progress(call.app()), env, &leftovers));
    call.keep_until_answered(std::move(leftovers));
    return result;
}

}  // namespace ondrel
