#pragma once
// The commands that save a note's export window as a PDF.

#include "commands/command.hpp"

namespace ondrel {

Result<Json> prepare_pdf_output_path(CommandInvocation& call);
Result<Json> save_webview_window_as_pdf(CommandInvocation& call);
Result<Json> invalidate_pdf_output_token(CommandInvocation& call);
Result<Json> revoke_pdf_output_token(CommandInvocation& call);
Result<Json> write_pdf_export_temp_file(CommandInvocation& call);
Result<Json> cleanup_pdf_export_temp_file(CommandInvocation& call);

}  // namespace ondrel
