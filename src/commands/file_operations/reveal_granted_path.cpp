/*
 * Resolves a path argument under a grant token, confirms the resolved object against the same
 * token, and hands only the confirmed result to the file manager. A failure at one step ends the
 * command before the next begins.
 */
#include "commands/file_operations/file_operations_commands.hpp"

#include "commands/file_operations/granted_path.hpp"
#include "platform/fs/file_manager.hpp"
#include "platform/fs/fs_entry.hpp"

namespace ondrel {

Result<Json> reveal_granted_path(CommandInvocation& call) {
    const auto path = call.arg<std::string>("path");
    const auto token = call.arg<std::string>("grantToken");
    auto resolved = resolve_granted_path(call.app().get<FileBankGrantRegistry>(), token, path);
    if (!resolved) return fail(resolved.error());
    const auto confirmed = confirm_granted_object(call.app().get<FileBankGrantRegistry>(), token, *resolved);
    if (!confirmed) {
        const int err = confirmed.error();
        // The confirming step fails with a bare errno value, not an AppError, so it is worded
        // here.
        return fail(AppError::file_system("Could not reveal path: " +
                                          (err == ENOENT ? std::string("path doesn't exist") : fs_error_text(err))));
    }
    if (auto shown = reveal_in_file_manager(*confirmed); !shown) {
        return fail(AppError::file_system("Could not reveal path: " + shown.error().message()));
    }
    return Json(nullptr);
}

}  // namespace ondrel
