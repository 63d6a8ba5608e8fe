#pragma once
// What the plan commands share before a run: the picked-root check, the granted roots, the settings.

#include <string>

#include "commands/app.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/plan/builder.hpp"
#include "services/fs/plan/plan_results.hpp"

namespace ondrel::plan {

// The picked-root rules first, then the grant token's roots.
Result<Roots> picked_root_and_roots(App& app, const std::string& picked_root, const std::string& grant_token);

FsOperationConfig plan_run_config(bool strict_exclusive_access);

// Sends each progress record to every page; a failed emission is dropped.
ProgressSink emit_step_progress(App& app);

}  // namespace ondrel::plan
