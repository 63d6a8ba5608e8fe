// One typed wrapper per native command, each passing its arguments under the command's own keys.
// A wrapper never catches: a rejection reaches its caller unchanged.

import type {
  ExecutePdfEditsRequest,
  FileBankScanRequest,
  FileBankUploadRequest,
  FileBankWriteSidecarsRequest,
  FindExistingFilesByContentRequest,
  FindExistingFilesByContentResponse,
  FsPlan,
  GenerateFsPlanRequest,
  GrantFileBankPathsResponse,
  IngestSimpleTextFileRequest,
  PdfExportTempFile,
  RehydrateFileRequest,
  ScanResult,
  SidecarWriteResult,
  StartOrganizeExecutionRequest,
  StartOrganizeExecutionResponse,
  StartPdfEditExecutionResponse,
  UploadResult,
  ValidatePdfEditsRequest,
  ValidatePdfEditsResponse,
} from "./contracts";
import { errorMessageOf } from "./app_error";
import { DialogCancellationError, isCancellationText } from "./dialog_cancellation";
import { removeGrantToken, removeGrantTokensExcept, storeGrantToken } from "./grant_tokens";
import { invoke } from "./transport";

/** The extensions the file picker offers, in this order. */
export const DOCUMENT_EXTENSIONS = ["pdf", "jpg", "jpeg", "png", "docx", "xlsx", "txt", "md", "csv", "tsv"] as const;

export type SelectionKind = "files" | "folder";

/** Picks files or a folder and grants them to the scope; a cancelled pick resolves with no paths. */
export async function grantFileBankPaths(grantConversationId: string, selectionKind: SelectionKind): Promise<string[]> {
  const answer = await invoke<GrantFileBankPathsResponse>("grant_file_bank_paths", {
    request: {
      conversationId: grantConversationId,
      selectionKind,
      extensions: selectionKind === "folder" ? [] : [...DOCUMENT_EXTENSIONS],
    },
  });
  if (answer.paths.length > 0 && answer.grantToken !== "") storeGrantToken(grantConversationId, answer.grantToken);
  return answer.paths;
}

export async function revokeFileBankGrants(grantConversationId: string): Promise<void> {
  await invoke("revoke_file_bank_grants", { conversationId: grantConversationId });
  removeGrantToken(grantConversationId);
}

export async function revokeOrphanedFileBankGrants(knownConversationIds: string[]): Promise<void> {
  await invoke("revoke_orphaned_file_bank_grants", { knownConversationIds });
  removeGrantTokensExcept(knownConversationIds);
}

export async function openGrantedPath(path: string, grantToken: string): Promise<void> {
  await invoke("open_granted_path", { path, grantToken });
}

export async function revealGrantedPath(path: string, grantToken: string): Promise<void> {
  await invoke("reveal_granted_path", { path, grantToken });
}

export async function applySidecarCacheRetention(sidecarCacheRetention: string | null | undefined): Promise<void> {
  await invoke("apply_sidecar_cache_retention", { sidecarCacheRetention: sidecarCacheRetention ?? null });
}

export function generateFsPlan(request: GenerateFsPlanRequest, grantToken: string): Promise<FsPlan> {
  return invoke<FsPlan>("generate_fs_plan", { request, grantToken });
}

export function startOrganizeExecution(
  request: StartOrganizeExecutionRequest,
  grantToken: string,
): Promise<StartOrganizeExecutionResponse> {
  return invoke<StartOrganizeExecutionResponse>("start_organize_execution", { request, grantToken });
}

export function validatePdfEdits(request: ValidatePdfEditsRequest, grantToken: string): Promise<ValidatePdfEditsResponse> {
  return invoke<ValidatePdfEditsResponse>("validate_pdf_edits", { request, grantToken });
}

export function startPdfEditExecution(
  request: ExecutePdfEditsRequest,
  grantToken: string,
): Promise<StartPdfEditExecutionResponse> {
  return invoke<StartPdfEditExecutionResponse>("start_pdf_edit_execution", { request, grantToken });
}

export async function invokeOrchestrator(publishableKey: string, authToken: string): Promise<void> {
  await invoke("invoke_orchestrator", { publishableKey, authToken });
}

export function writeCalendarEventTempFile(icsContent: string): Promise<unknown> {
  return invoke("write_calendar_event_temp_file", { icsContent });
}

/**
 * Shows the save dialog for an appointment and writes it there; resolves with the path it was saved as,
 * rejects with a `DialogCancellationError` when the dialog was closed.
 */
export async function saveCalendarEventFile(icsContent: string, dialogTitle: string): Promise<string> {
  try {
    return await invoke<string>("save_calendar_event_file", { icsContent, dialogTitle });
  } catch (error) {
    if (isCancellationText(errorMessageOf(error))) throw new DialogCancellationError();
    throw error;
  }
}

export function writePdfExportTempFile(htmlContent: string): Promise<PdfExportTempFile> {
  return invoke<PdfExportTempFile>("write_pdf_export_temp_file", { htmlContent });
}

export async function cleanupPdfExportTempFile(htmlPath: string): Promise<void> {
  await invoke("cleanup_pdf_export_temp_file", { htmlPath });
}

/** Shows the save dialog of an export window; resolves with the output token of the chosen path. */
export function preparePdfOutputPath(label: string, suggestedFilename: string, dialogTitle?: string): Promise<string> {
  return invoke<string>("prepare_pdf_output_path", { label, suggestedFilename, dialogTitle });
}

export function saveWebviewWindowAsPdf(label: string, outputToken: string): Promise<unknown> {
  return invoke("save_webview_window_as_pdf", { label, outputToken });
}

export async function invalidatePdfOutputToken(outputToken: string): Promise<void> {
  await invoke("invalidate_pdf_output_token", { outputToken });
}

// The file-bank service fills the backend keys of these from the build settings, a fresh access token
// and the active organisation. An undefined `grantToken` or `cancelKey` is left out of the arguments
// (the JSON text drops undefined members).

export function scanDirectoryForFileBank(request: FileBankScanRequest): Promise<ScanResult> {
  return invoke<ScanResult>("scan_directory_for_file_bank", { request });
}

export function findExistingFilesByContent(
  request: FindExistingFilesByContentRequest,
): Promise<FindExistingFilesByContentResponse> {
  return invoke<FindExistingFilesByContentResponse>("find_existing_files_by_content", { request });
}

export function uploadFilesToStorage(request: FileBankUploadRequest): Promise<UploadResult> {
  return invoke<UploadResult>("upload_files_to_storage", { request });
}

export async function cancelFileBankUpload(cancelKey: string): Promise<void> {
  await invoke("cancel_file_bank_upload", { cancelKey });
}

export function fetchAndWriteSidecars(request: FileBankWriteSidecarsRequest): Promise<SidecarWriteResult> {
  return invoke<SidecarWriteResult>("fetch_and_write_sidecars", { request });
}

export async function rehydrateFileFromSidecar(request: RehydrateFileRequest): Promise<void> {
  await invoke("rehydrate_file_from_sidecar", { request });
}

export async function ingestSimpleTextFile(request: IngestSimpleTextFileRequest): Promise<void> {
  await invoke("ingest_simple_text_file", { request });
}
