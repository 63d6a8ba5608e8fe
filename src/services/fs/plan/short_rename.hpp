#pragma once
// A rename or move between two checked folders, both names written plainly: the calls of a verified rename
// made straight on the folders held open (the exclusive-access probe on the source opened with no link
// followed, the rename that never replaces, one look at the new name), nothing resolved again. Whatever
// needs the full road's care (a held file, a taken name, a failed call, a link or a mount in the source's
// place, a change the watch has seen, a record to be written at debug level) leaves the step to it with
// nothing changed; a rename that found the new name taken passes its errno on, which stands for the full
// road's first call. Any other failed call also makes the folders be checked again: a folder removed while
// held takes no entry and gives none, so its calls fail without effect and the watch need not see it.

#include <optional>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/plan/checked_folders.hpp"
#include "services/fs/plan/plan_model.hpp"
#include "services/fs/plan/step_outcome.hpp"

namespace ondrel::plan {

struct ShortRename {
    std::optional<Result<StepOutcome>> outcome;  // the step is done
    int rename_error = 0;                        // else: EEXIST when the rename found the name taken
};

// For a run whose suffix delimiter passes its rules (a run whose delimiter fails them keeps no folders).
ShortRename try_short_rename(const FsPlanStep& step, CheckedFolders& folders, const FsOperationConfig& config,
                             const FsEnv& env);

}  // namespace ondrel::plan
