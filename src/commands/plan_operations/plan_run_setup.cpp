/*
 * Holds the steps that the plan commands run before and during execution. The root rules come
 * first, so a bad picked root is reported as a plan validation error without looking up the token.
 */
#include "commands/plan_operations/plan_run_setup.hpp"

#include "services/fs/grant_registry.hpp"
#include "services/path_validator/picked_root.hpp"

namespace ondrel::plan {

Result<Roots> picked_root_and_roots(App& app, const std::string& picked_root, const std::string& grant_token) {
    if (auto ok = validate_picked_root(picked_root); !ok) return fail(AppError::plan_validation(ok.error()));
    return app.get<FileBankGrantRegistry>().roots_for_token(grant_token);
}

FsOperationConfig plan_run_config(bool strict_exclusive_access) {
    FsOperationConfig c;
    c.strict_exclusive_access = strict_exclusive_access;
    return c;
}

ProgressSink emit_step_progress(App& app) {
    // The sink keeps a reference to the app, so the app must outlive it.
    return [&app](const StepProgress& p) {
        try {
            app.emit_written(kStepProgressEvent, p);
        } catch (const std::exception&) {
        }
    };
}

}  // namespace ondrel::plan
