/*
 * Carries a PDF edit run through to its event even when a step fails. Exceptions from the batch
 * job become failure rows, one per operation, so the page still gets a result for each. Shelving
 * works from those rows and the batch's intermediates, so it must follow the batch, and the event
 * comes last because it also carries what was shelved.
 */
#include "commands/pdf_operations/execute/run.hpp"

#include <exception>
#include <future>

#include <spdlog/spdlog.h>

#include "commands/pdf_operations/types.hpp"
#include "services/fs/operation_types.hpp"
#include "services/pdf/execute/batch.hpp"
#include "services/pdf/execute/plan.hpp"
#include "services/pdf/execute/shelve.hpp"

namespace ondrel::pdf {

namespace {

BatchOutcome run_batch(App& app, const PdfEditRun& run) {
    const Path temp_dir = app.paths().temp_dir;
    // The job gets copies, because the run is still needed afterwards for the shelving and for the
    // number of failure rows.
    auto job = app.blocking().submit(
        [root = run.root, ops = run.operations, granted = run.granted, delimiter = run.delimiter, temp_dir] {
            return execute_pdf_edits_blocking(root, ops, granted, delimiter, temp_dir);
        });
    // std::future_error derives from std::exception, so its handler must stay first; otherwise a
    // cancelled run would be reported as an internal error.
    try {
        return job.get();
    } catch (const std::future_error&) {
        // The pool dropped the job without running it: it is shutting down.
        return {run_failure_rows(kCancelledMessage, run.operations.size()), {}};
    } catch (const std::exception& e) {
        spdlog::error("PDF edit run failed: {}", e.what());
        return {run_failure_rows(kInternalErrorMessage, run.operations.size()), {}};
    } catch (...) {
        return {run_failure_rows(kInternalErrorMessage, run.operations.size()), {}};
    }
}

bool any_ok(const std::vector<PdfEditOperationResult>& rows) {
    for (const auto& r : rows) {
        if (r.ok) return true;
    }
    return false;
}

}  // namespace

void run_pdf_edit_execution(App& app, PdfEditRun run) {
    PdfEditCompletedPayload payload;
    payload.tool_call_id = run.tool_call_id;
    BatchOutcome outcome = run_batch(app, run);
    payload.results = outcome.rows;
    // One success is enough: three rows with a single ok still go to shelving, all three of them,
    // so that it can tell the operations apart.
    if (any_ok(outcome.rows)) {
        // An exception here is only logged. The rows are already in the payload, so finished edits
        // still count as successful, with no shelved sources reported.
        try {
            const FsEnv env(app.clock());
            payload.shelved_sources = shelve_processed_sources(run.root, run.granted, run.operations, outcome.rows,
                                                               outcome.intermediates, run.delimiter, env);
        } catch (const std::exception& e) {
            spdlog::warn("shelve_processed_sources: stopped: {}", e.what());
        } catch (...) {
            spdlog::warn("shelve_processed_sources: stopped");
        }
    }
    try {
        app.emit(kPdfEditCompletedEvent, to_json(payload));
    } catch (...) {
        // A page that cannot be told is not told twice.
    }
}

}  // namespace ondrel::pdf
