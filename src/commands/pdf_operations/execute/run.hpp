#pragma once
// The background run of one approved batch: the batch on the blocking pool, then the shelving of the
// successful chains' sources, then exactly one "pdf-edit-completed" event, whatever happened before.

#include <string>
#include <vector>

#include "commands/app.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/pdf/graph/paths.hpp"

namespace ondrel::pdf {

struct PdfEditRun {
    std::string tool_call_id;
    Path root;
    std::vector<PdfEditOperation> operations;
    char32_t delimiter = U'-';
    std::vector<HeldRoot> granted;  // as the grant held them when the run was asked for
};

// Runs on the calling thread (a task) until the event is emitted.
void run_pdf_edit_execution(App& app, PdfEditRun run);

}  // namespace ondrel::pdf
