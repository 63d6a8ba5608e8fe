// The commands this build serves. A command is listed here in the same change that builds its body.

#include "app/dispatcher.hpp"
#include "commands/calendar/calendar_commands.hpp"
#include "commands/file_bank/file_bank_commands.hpp"
#include "commands/file_operations/file_operations_commands.hpp"
#include "commands/pdf_export/pdf_export_commands.hpp"
#include "commands/pdf_operations/pdf_operations_commands.hpp"
#include "commands/plan_operations/plan_commands.hpp"

namespace ondrel {

namespace {
// Each row holds the name a page calls, the feature and operation stamped on its error captures,
// whether an error the body returns is also captured, and the function to run. run_command tries
// the sixth member first and calls the fifth otherwise, so a row must fill one of them:
// execute_fs_plan sets the fifth to null and gives the sixth. find_command takes the first exact
// match, so a second row with the same name would never run. A false flag, as on
// revoke_file_bank_grants, leaves out only that capture: the error is still logged and answered,
// and an unexpected exception is captured whatever the flag says.
constexpr CommandSpec kCommands[] = {
    {"grant_file_bank_paths", "file-bank", "grant-paths", true, grant_file_bank_paths},
    {"revoke_file_bank_grants", "file-bank", "revoke-grants", false, revoke_file_bank_grants},
    {"revoke_orphaned_file_bank_grants", "file-bank", "revoke-orphaned-grants", false,
     revoke_orphaned_file_bank_grants},
    {"open_granted_path", "chat", "open-path", true, open_granted_path},
    {"reveal_granted_path", "chat", "reveal-path", true, reveal_granted_path},
    {"generate_fs_plan", "organize", "generate-plan", true, generate_fs_plan},
    {"execute_fs_plan", "organize", "execute-plan", true, nullptr, execute_fs_plan},
    {"start_organize_execution", "organize", "start-execution", true, start_organize_execution},
    {"scan_directory_for_file_bank", "file-bank", "scan-directory", true, scan_directory_for_file_bank},
    {"find_existing_files_by_content", "file-bank", "find-existing-by-content", true, find_existing_files_by_content},
    {"upload_files_to_storage", "file-bank", "upload-files", true, upload_files_to_storage},
    {"cancel_file_bank_upload", "file-bank", "cancel-upload", false, cancel_file_bank_upload},
    {"invoke_orchestrator", "file-bank", "invoke-orchestrator", true, invoke_orchestrator},
    {"fetch_and_write_sidecars", "file-bank", "fetch-and-write-sidecars", true, fetch_and_write_sidecars},
    {"apply_sidecar_cache_retention", "file-bank", "apply-retention", true, apply_sidecar_cache_retention},
    {"rehydrate_file_from_sidecar", "file-bank", "rehydrate-from-sidecar", true, rehydrate_file_from_sidecar},
    {"ingest_simple_text_file", "file-bank", "ingest-simple-text-file", true, ingest_simple_text_file},
    {"validate_pdf_edits", "pdf", "validate-edits", true, validate_pdf_edits},
    {"start_pdf_edit_execution", "pdf", "start-execution", true, start_pdf_edit_execution},
    {"prepare_pdf_output_path", "pdf", "prepare-pdf-output", true, prepare_pdf_output_path},
    {"save_webview_window_as_pdf", "pdf", "save-webview-pdf", true, save_webview_window_as_pdf},
    {"invalidate_pdf_output_token", "pdf", "invalidate-pdf-output", true, invalidate_pdf_output_token},
    {"revoke_pdf_output_token", "pdf", "revoke-pdf-output", false, revoke_pdf_output_token},
    {"write_pdf_export_temp_file", "pdf", "write-export-temp", true, write_pdf_export_temp_file},
    {"cleanup_pdf_export_temp_file", "pdf", "cleanup-export-temp", true, cleanup_pdf_export_temp_file},
    {"write_calendar_event_temp_file", "chat", "write-calendar-temp", true, write_calendar_event_temp_file},
    {"save_calendar_event_file", "chat", "save-calendar-file", true, save_calendar_event_file},
};
}  // namespace

// The span views a static array, so a pointer to a row, such as find_command returns, stays valid
// until the process ends and a spawned task can hold it. Its length comes from the array type, so
// adding a row needs no count kept up to date elsewhere.
std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace ondrel
