/*
 * Turns a list of requested changes into a plan and returns it as JSON. The picked root and the
 * grant are checked before the builder sees any change, and the first failure ends the command
 * with its own error.
 */
#include "commands/plan_operations/plan_commands.hpp"
#include "commands/plan_operations/plan_run_setup.hpp"
#include "services/fs/plan/builder.hpp"

namespace ondrel {

Result<Json> generate_fs_plan(CommandInvocation& call) {
    const auto request = call.arg<plan::GenerateFsPlanRequest>("request");
    const auto grant_token = call.arg<std::string>("grantToken");
    auto roots = plan::picked_root_and_roots(call.app(), request.picked_root, grant_token);
    if (!roots) return fail(roots.error());
    const FsEnv env(call.app().clock());
    auto built =
        plan::build_plan_from_changes(request.changes, request.picked_root, *roots, plan::plan_run_config(false), env);
    if (!built) return fail(built.error());
    return built->to_json();
}

}  // namespace ondrel
