#pragma once
// The rename fast path: the one second way of doing a step, kept because it pays. A rename or move between
// two folders an earlier step of the same run has fully checked (`checked_folders.hpp`), both paths
// written in canonical form, makes the calls of a verified rename straight on the folders held open (the
// exclusive-access probe on the source opened with no link followed, the rename that never replaces, one
// look at the new name), nothing resolved again: six system calls at any depth (with the watch's poll)
// where the full checks make eight or nine two folders below the grant. Measured with
// `headless_renames_bench` on 2026-12-17 (bench/README.md), the round that brought it took a rename
// through the program from 36-53 us to 23-33 us, against 12-18 us for the plain `renameat2` loop.
//
// Whatever needs the full checks' care (a held file, a taken name, a failed call, a link or a mount in the
// source's place, a change the watch has seen, a record to be written at debug level) leaves the step to
// them with nothing changed; a rename that found the new name taken passes its errno on, which stands for
// the full checks' first call. Any other failed call also makes the folders be checked again: a folder
// removed while held takes no entry and gives none, so its calls fail without effect and the watch need
// not see it.
//
// A new check in the full path must either hold for every name below a checked folder or end the fast path
// too, and gets a row in the table of `CheckedFolderRenames.AStepInACheckedFolderAnswersAsTheFirstStepThere`
// (tests/services/fs/plan/checked_folder_renames_test.cpp), which runs each case through both ways.

#include <optional>

#include "base/app_error.hpp"
#include "services/fs/operation_types.hpp"
#include "services/fs/plan/checked_folders.hpp"
#include "services/fs/plan/plan_model.hpp"
#include "services/fs/plan/step_outcome.hpp"

namespace ondrel::plan {

struct FastRename {
    std::optional<Result<StepOutcome>> outcome;  // the step is done
    int rename_error = 0;                        // else: EEXIST when the rename found the name taken
};

// For a run whose suffix delimiter passes its rules (a run whose delimiter fails them keeps no folders).
FastRename try_fast_rename(const FsPlanStep& step, CheckedFolders& folders, const FsOperationConfig& config,
                           const FsEnv& env);

}  // namespace ondrel::plan
