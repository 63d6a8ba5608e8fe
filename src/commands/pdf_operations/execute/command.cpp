/*
 * Checks a request for PDF edits and starts it as a task, answering with the number of operations
 * before they have run. The picked root, the delimiter and the grant are checked in that order,
 * and the first failure refuses the whole request. The results come later, in the event that
 * run_pdf_edit_execution emits.
 */
#include "commands/pdf_operations/pdf_operations_commands.hpp"

#include "commands/pdf_operations/execute/run.hpp"
#include "commands/pdf_operations/types.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/fs/naming.hpp"
#include "services/path_validator/picked_root.hpp"

namespace ondrel {

Result<Json> start_pdf_edit_execution(CommandInvocation& call) {
    auto request = call.arg<pdf::ExecutePdfEditsRequest>("request");
    const auto token = call.arg<std::string>("grantToken");
    call.tag("tool_call_id", request.tool_call_id);

    if (auto ok = validate_picked_root(std::filesystem::path(request.picked_root)); !ok) {
        return fail(AppError::plan_validation(ok.error()));
    }
    auto delimiter = validate_delimiter(request.delimiter);
    if (!delimiter) return fail(delimiter.error());
    auto granted = call.app().get<FileBankGrantRegistry>().roots_for_token(token);
    if (!granted) return fail(granted.error());

    // Counted before the operations are moved into the run, after which their size here means
    // nothing.
    const auto total = static_cast<std::uint64_t>(request.operations.size());
    pdf::PdfEditRun run{std::move(request.tool_call_id), std::filesystem::path(request.picked_root),
                        std::move(request.operations), *delimiter, std::move(*granted)};
    App& app = call.app();
    // The lambda is mutable so that it can move the run out of its capture. The App is held by
    // reference and must outlive the task.
    app.tasks().spawn([&app, run = std::move(run)]() mutable { pdf::run_pdf_edit_execution(app, std::move(run)); });
    return pdf::start_response_json(total);
}

}  // namespace ondrel
