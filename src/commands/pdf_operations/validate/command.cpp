/*
 * Checks the grant token, then hands the edit request to the blocking pool and waits for its
 * answer. Nothing is submitted when the token yields no roots.
 */
#include "commands/pdf_operations/pdf_operations_commands.hpp"

#include <exception>

#include "commands/pdf_operations/types.hpp"
#include "services/fs/grant_registry.hpp"
#include "services/pdf/validate/sync.hpp"

namespace ondrel {

Result<Json> validate_pdf_edits(CommandInvocation& call) {
    auto request = call.arg<pdf::ValidatePdfEditsRequest>("request");
    const auto token = call.arg<std::string>("grantToken");
    auto granted = call.app().get<FileBankGrantRegistry>().roots_for_token(token);
    if (!granted) return fail(granted.error());

    auto job = call.app().blocking().submit([request = std::move(request), granted = root_paths(*granted)]() mutable {
        // The root is copied out before the next line moves the request away.
        const std::filesystem::path root(request.picked_root);
        return pdf::validate_edits_blocking(std::move(request), root, granted);
    });
    // This answer is prepared first, so an exception from the job reaches the page as a file
    // system error instead of escaping the command.
    Result<pdf::ValidatePdfEditsResponse> response = fail(AppError::file_system("PDF validate blocking task panicked"));
    try {
        response = job.get();
    } catch (const std::exception&) {
        // The answer above stands.
    }
    if (!response) return fail(response.error());
    return pdf::to_json(*response);
}

}  // namespace ondrel
