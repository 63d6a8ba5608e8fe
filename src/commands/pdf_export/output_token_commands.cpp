/*
 * Trades a save path picked in a dialog for a token, and lets that token be given up. The path is
 * registered only after its checks, along with the window label and the current time.
 * save_webview_window_as_pdf later takes the token, again with a label and the time, to learn
 * where to write.
 */
#include "commands/pdf_export/output_path_check.hpp"
#include "commands/pdf_export/pdf_export_commands.hpp"
#include "services/pdf_export/output_tokens.hpp"

namespace ondrel {

Result<Json> prepare_pdf_output_path(CommandInvocation& call) {
    const auto label = call.arg<std::string>("label");
    const auto suggested = call.arg<std::string>("suggestedFilename");
    const auto title = call.arg<std::optional<std::string>>("dialogTitle");
    if (!is_export_window_label(label)) return fail(AppError::path_validation("Export window is unavailable."));

    DialogOptions options;
    options.title = title.value_or("");
    options.suggested_name = suggested;
    options.filters = {FileFilter{"PDF", {"pdf"}}};
    // The dialog runs on the blocking pool with its own copy of the options, while this thread
    // waits in get() until it is answered.
    auto future = call.app().blocking().submit(
        [&app = call.app(), options] { return app.shell().show_dialog(DialogKind::Save, options); });
    const auto chosen = future.get();
    // A dialog that failed and one closed without a choice give the same error.
    if (!chosen || chosen->empty()) return fail(AppError::path_validation("Dialog cancelled."));
    const std::string& path = chosen->front();
    // validate_pdf_output_path would accept a relative path such as "docs/a.pdf" if "docs" exists,
    // so the leading slash is required here.
    if (!path.starts_with("/")) return fail(AppError::path_validation("PDF output path is invalid."));
    if (auto ok = validate_pdf_output_path(path); !ok) return fail(ok.error());
    auto token = call.app().get<PdfOutputTokenRegistry>().register_token(path, label, call.app().clock().now());
    if (!token) return fail(token.error());
    return Json(*token);
}

Result<Json> invalidate_pdf_output_token(CommandInvocation& call) {
    const auto token = call.arg<std::string>("outputToken");
    if (auto ok = call.app().get<PdfOutputTokenRegistry>().remove(token); !ok) return fail(ok.error());
    return Json(nullptr);
}

// Reports success whatever the token, whereas invalidate_pdf_output_token passes on an error from
// the registry.
Result<Json> revoke_pdf_output_token(CommandInvocation& call) {
    const auto token = call.arg<std::string>("outputToken");
    call.app().get<PdfOutputTokenRegistry>().discard(token);
    return Json(nullptr);
}

}  // namespace ondrel
