// Save as PDF: the save dialog first, then the document written to the export folder, shown in a hidden
// window and printed there by the native side. Whatever happens, the window is closed, the HTML file
// removed and an unused output token invalidated.

import {
  cleanupPdfExportTempFile,
  DialogCancellationError,
  errorMessageOf,
  invalidatePdfOutputToken,
  preparePdfOutputPath,
  saveWebviewWindowAsPdf,
  writePdfExportTempFile,
} from "../../bridge";
import { assetUrl, createExportWindow, type ExportWindowHandle, type ExportWindowOptions } from "./export_window";

export const EXPORT_WINDOW_PREFIX = "pdf-export-";
export const EXPORT_WINDOW_WAIT_MS = 15_000;
export const EXPORT_WINDOW_TIMEOUT = "Timed out creating export window.";
export const EXPORT_WINDOW_FAILED = "Export window failed.";

export interface SaveRequest {
  /** Builds the document once the user has chosen where to save. */
  buildHtml(): string | Promise<string>;
  suggestedFilename: string;
  dialogTitle: string;
}

/** The native and shell calls of the flow; tests replace them. */
export interface PdfExportPlatform {
  preparePdfOutputPath(label: string, suggestedFilename: string, dialogTitle?: string): Promise<string>;
  writePdfExportTempFile(html: string): Promise<{ htmlPath: string }>;
  createExportWindow(options: ExportWindowOptions): Promise<ExportWindowHandle>;
  saveWebviewWindowAsPdf(label: string, outputToken: string): Promise<unknown>;
  invalidatePdfOutputToken(outputToken: string): Promise<void>;
  cleanupPdfExportTempFile(htmlPath: string): Promise<void>;
  now(): number;
}

export const nativePdfExportPlatform: PdfExportPlatform = {
  preparePdfOutputPath,
  writePdfExportTempFile,
  createExportWindow,
  saveWebviewWindowAsPdf,
  invalidatePdfOutputToken,
  cleanupPdfExportTempFile,
  now: () => Date.now(),
};

export const exportWindowLabel = (now: number) => `${EXPORT_WINDOW_PREFIX}${now}`;

function windowFailure(error: unknown): Error {
  const text = error === undefined || error === null ? "" : errorMessageOf(error);
  return new Error(text === "" || text === "Unknown error" ? EXPORT_WINDOW_FAILED : text);
}

/** Waits for the window at most 15 seconds; a window that comes later is closed at once. */
function openExportWindow(platform: PdfExportPlatform, options: ExportWindowOptions): Promise<ExportWindowHandle> {
  return new Promise((resolve, reject) => {
    let settled = false;
    const timer = setTimeout(() => {
      settled = true;
      reject(new Error(EXPORT_WINDOW_TIMEOUT));
    }, EXPORT_WINDOW_WAIT_MS);
    platform.createExportWindow(options).then(
      (handle) => {
        clearTimeout(timer);
        if (settled) void handle.close().catch(() => {});
        else resolve(handle);
        settled = true;
      },
      (error: unknown) => {
        clearTimeout(timer);
        if (!settled) reject(windowFailure(error));
        settled = true;
      },
    );
  });
}

/** The path the native side says it wrote, when it says one. */
function savedPathOf(answer: unknown): string | undefined {
  if (typeof answer !== "object" || answer === null) return undefined;
  const path = (answer as Record<string, unknown>)["path"];
  return typeof path === "string" && path !== "" ? path : undefined;
}

/**
 * Answers where the PDF was written (undefined when the native side does not say) once it is; rejects with
 * a `DialogCancellationError` when the dialog was closed.
 */
export async function saveAsPdf(request: SaveRequest, platform: PdfExportPlatform = nativePdfExportPlatform): Promise<{ path: string | undefined }> {
  const label = exportWindowLabel(platform.now());
  let token: string;
  try {
    token = await platform.preparePdfOutputPath(label, request.suggestedFilename, request.dialogTitle);
  } catch (error) {
    if (errorMessageOf(error).toLowerCase().includes("dialog cancelled")) throw new DialogCancellationError();
    throw error;
  }

  let htmlPath: string | undefined;
  let cleanedUp = false;
  const cleanUp = async () => {
    if (cleanedUp || htmlPath === undefined) return;
    cleanedUp = true;
    await platform.cleanupPdfExportTempFile(htmlPath).catch(() => {});
  };
  let exportWindow: ExportWindowHandle | undefined;
  let savedPath: string | undefined;
  let failure: { error: unknown } | undefined;
  try {
    const html = await request.buildHtml();
    htmlPath = (await platform.writePdfExportTempFile(html)).htmlPath;
    exportWindow = await openExportWindow(platform, {
      label,
      url: assetUrl(htmlPath),
      title: "",
      width: 900,
      height: 1200,
      visible: false,
    });
    savedPath = savedPathOf(await platform.saveWebviewWindowAsPdf(label, token));
  } catch (error) {
    failure = { error };
  } finally {
    if (exportWindow !== undefined) await exportWindow.close().catch(() => {});
    await cleanUp();
  }
  if (failure !== undefined) {
    await platform.invalidatePdfOutputToken(token).catch(() => {});
    throw failure.error;
  }
  return { path: savedPath };
}
