/*
 * Starts a plan run that outlives the command that asked for it. The checks and the building of
 * the plan happen while the caller waits, so their errors come back as the direct answer. The run
 * itself goes to a background task, and its outcome is sent as a completed or timed-out event
 * carrying the tool call id.
 */
#include "commands/plan_operations/plan_commands.hpp"
#include "commands/plan_operations/plan_run_setup.hpp"
#include "services/fs/naming.hpp"
#include "services/fs/plan/executor.hpp"

namespace ondrel {

namespace {

// 600,000 ms is ten minutes; the same value goes into the run context and the timeout payload.
constexpr std::uint64_t kOrganizeWallClockLimitMs = 600'000;

// Runs the plan and sends exactly one terminal event.
void organize_execution_task(App& app, const plan::FsPlan& plan, const std::string& tool_call_id,
                             const plan::Roots& roots, const FsOperationConfig& config, char32_t delimiter) {
    const FsEnv env(app.clock());
    const plan::OrganizeRunContext context{kOrganizeWallClockLimitMs, tool_call_id};
    const auto result =
        plan::execute_plan_steps(context, plan, config, delimiter, roots, plan::emit_step_progress(app), env);
    try {
        if (result.wall_clock_timeout_exceeded) {
            app.emit_written(plan::kOrganizeTimedOutEvent,
                             plan::OrganizeTimedOutPayload(tool_call_id, kOrganizeWallClockLimitMs, result));
        } else {
            app.emit_written(plan::kOrganizeCompletedEvent, plan::OrganizeCompletedPayload(tool_call_id, result));
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

Result<Json> start_organize_execution(CommandInvocation& call) {
    auto request = call.arg<plan::StartOrganizeExecutionRequest>("request");
    const auto grant_token = call.arg<std::string>("grantToken");
    call.tag("tool_call_id", request.tool_call_id);

    auto roots = plan::picked_root_and_roots(call.app(), request.picked_root, grant_token);
    if (!roots) return fail(roots.error());
    // Runs started here ask for strict exclusive access, unlike the other plan commands, which
    // pass false.
    const FsOperationConfig config = plan::plan_run_config(true);
    auto delimiter = validate_delimiter(request.delimiter.value_or("-"));
    if (!delimiter) return fail(delimiter.error());
    const FsEnv env(call.app().clock());
    auto built = plan::build_organize_execution(request.picked_root, request.tool_call_id, request.operations, config,
                                                *roots, env);
    if (!built) return fail(built.error());

    // The id and step count are read before the plan is moved into the task below.
    Json answer;
    answer["planId"] = built->id;
    answer["totalSteps"] = built->steps.size();
    App& app = call.app();
    // The task owns its plan, roots, config and delimiter, because this function's locals may be
    // gone before it runs. Only the app is held by reference.
    app.tasks().spawn([&app, plan = std::move(*built), tool_call_id = request.tool_call_id, roots = std::move(*roots),
                       config, d = *delimiter] { organize_execution_task(app, plan, tool_call_id, roots, config, d); });
    return answer;
}

}  // namespace ondrel
