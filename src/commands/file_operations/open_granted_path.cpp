/*
 * Opens a granted file or folder with its default application once it has passed three steps. The
 * path is resolved in the token's grant, confirmed on the object it names, and then checked to be
 * a document or folder. The confirmed path, not the page's text, goes to the last check and to the
 * application.
 */
#include "commands/file_operations/file_operations_commands.hpp"

#include "base/text/lossy_path.hpp"
#include "commands/file_operations/granted_path.hpp"
#include "platform/fs/default_app.hpp"
#include "platform/fs/document_check.hpp"
#include "platform/fs/fs_entry.hpp"

namespace ondrel {

namespace {

std::string refusal_text(const std::filesystem::path& path, NotADocument why) {
    const std::string name = text::path_to_string_lossy(path.filename());
    // The starting text is the one for Special, whose case leaves it unchanged.
    const char* what = "is not a regular file or folder";
    switch (why) {
        case NotADocument::DesktopEntry: what = "is a desktop entry, which starts a program"; break;
        case NotADocument::Program: what = "is a program or a script"; break;
        case NotADocument::Executable: what = "is marked as executable"; break;
        case NotADocument::Special: break;
    }
    // For run.sh refused as Program this reads "Could not open path: run.sh is a program or a
    // script; only documents and folders are opened".
    return "Could not open path: " + name + " " + what + "; only documents and folders are opened";
}

}  // namespace

Result<Json> open_granted_path(CommandInvocation& call) {
    const auto path = call.arg<std::string>("path");
    const auto token = call.arg<std::string>("grantToken");
    auto resolved = resolve_granted_path(call.app().get<FileBankGrantRegistry>(), token, path);
    if (!resolved) return fail(resolved.error());
    const auto confirmed = confirm_granted_object(call.app().get<FileBankGrantRegistry>(), token, *resolved);
    if (!confirmed) {
        // The code may be an errno value or one of the two special values of
        // confirm_granted_object, so fs_error_text has to word it.
        const int err = confirmed.error();
        return fail(AppError::file_system("Could not open path: " + fs_error_text(err)));
    }
    // The default application of a program is the program itself: a granted file is opened only as a
    // document. A refusal is an expected answer, not a fault to report.
    if (const auto why = not_a_document(*confirmed))
        return fail(AppError::path_validation(refusal_text(*confirmed, *why)));
    if (auto opened = open_with_default_app(*confirmed); !opened) {
        return fail(AppError::file_system("Could not open path: " + opened.error().message()));
    }
    return Json(nullptr);
}

}  // namespace ondrel
