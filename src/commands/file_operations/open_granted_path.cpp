#include "commands/file_operations/open_granted_path.hpp"

#include "commands/file_operations/granted_path.hpp"
#include "platform/fs/fs_entry.hpp"
#include "platform/fs/default_app.hpp"

namespace ondrel {

Result<Json> open_granted_path(CommandInvocation& call) {
    const auto path = call.arg<std::string>("path");
    const auto token = call.arg<std::string>("grantToken");
    auto resolved = resolve_granted_path(call.app().get<FileBankGrantRegistry>(), token, path);
    if (!resolved) return fail(resolved.error());
    const auto confirmed = confirm_granted_object(call.app().get<FileBankGrantRegistry>(), token, *resolved);
    if (!confirmed) {
        const int err = confirmed.error();
        return fail(AppError::file_system("Could not open path: " + fs_error_text(err)));
    }
    if (auto opened = open_with_default_app(*confirmed); !opened) {
        return fail(AppError::file_system("Could not open path: " + opened.error().message()));
    }
    return Json(nullptr);
}

}  // namespace ondrel
