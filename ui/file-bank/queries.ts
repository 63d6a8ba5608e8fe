// Derived statuses and the questions other features ask of a file bank.

import { namingConfig, supportedClassifications } from "../domain/kinds/document_kinds";
import { fileAtPath, fileCountsOf, isFileInFlight } from "./file_index";
import type { EntryStatus, FileBankEntry, FileBankFile, FileBankState, StoredFileBank, StoredFileBankEntry } from "./state";

export { isFileInFlight };

/**
 * The assistant may read a file once the backend holds it and its data are there. A failed file is not
 * readable even with a local sidecar (a reconnected file whose processing failed): the flows count it as
 * unavailable, and the assistant must not be offered it until it is reconnected and complete.
 */
export function isFileAccessible(file: FileBankFile): boolean {
  const fileId = "fileId" in file ? file.fileId : undefined;
  if (fileId === undefined || file.status === "failed") return false;
  return file.status === "completed" || file.status === "duplicate" || file.hasSidecar;
}

/** Whether a sidecar is of a supported document kind and of the current schema version. */
export function isSidecarCurrent(
  hasSidecar: boolean,
  classification: string | null | undefined,
  schemaVersion: string | null | undefined,
): boolean {
  return (
    hasSidecar &&
    typeof classification === "string" &&
    supportedClassifications.includes(classification) &&
    schemaVersion === namingConfig.schemaVersion
  );
}

export function entryStatusOf(files: readonly FileBankFile[]): EntryStatus {
  const counts = fileCountsOf(files);
  if (counts.inFlight > 0) return "processing";
  if (counts.failed > 0) return "failed";
  return "completed";
}

export function hasActiveWork(entries: readonly FileBankEntry[]): boolean {
  return entries.some((entry) => entry.status === "discovering" || fileCountsOf(entry.files).inFlight > 0);
}

/** The bank's file at a path, in whichever entry holds it. */
export function findFile(state: FileBankState, path: string): FileBankFile | undefined {
  return fileAtPath(state.entries, path);
}

function givenPaths(paths: readonly string[]): string[] {
  return paths.map((path) => path.trim()).filter((path) => path !== "");
}

/** Each given path whose file is accessible, to its backend file id. */
export function accessibleFileIds(state: FileBankState, paths: readonly string[]): Map<string, string> {
  const ids = new Map<string, string>();
  for (const path of paths) {
    const file = findFile(state, path);
    if (file !== undefined && isFileAccessible(file) && "fileId" in file && file.fileId !== undefined) {
      ids.set(path, file.fileId);
    }
  }
  return ids;
}

export function isFileFailed(path: string, state: FileBankState): boolean {
  return findFile(state, path)?.status === "failed";
}

export function failedPaths(paths: readonly string[], state: FileBankState): string[] {
  return givenPaths(paths).filter((path) => isFileFailed(path, state));
}

export function unavailablePaths(paths: readonly string[], state: FileBankState): string[] {
  return givenPaths(paths).filter((path) => {
    const file = findFile(state, path);
    return file === undefined || !isFileAccessible(file);
  });
}

/** The file bank reduced to the given files; entries left empty are dropped. */
export function subsetForPaths(state: FileBankState, paths: readonly string[]): FileBankState {
  const wanted = new Set(paths);
  const entries = state.entries
    .map((entry) => ({ ...entry, files: entry.files.filter((file) => wanted.has(file.localPath)) }))
    .filter((entry) => entry.files.length > 0);
  return { entries, isProcessing: hasActiveWork(entries) };
}

/** Backend file id to path, for every accessible file. */
export function fileIdToPath(state: FileBankState): Map<string, string> {
  const paths = new Map<string, string>();
  for (const entry of state.entries) {
    for (const file of entry.files) {
      if (isFileAccessible(file) && "fileId" in file && file.fileId !== undefined) paths.set(file.fileId, file.localPath);
    }
  }
  return paths;
}

/**
 * A stored entry's status: processing while a kept file is; else failed when the entry was (or nothing
 * but failed files is left of it); else completed, a mix of finished and failed files included.
 */
function storedEntryStatus(status: EntryStatus, files: readonly FileBankFile[]): EntryStatus {
  if (files.some(isFileInFlight)) return "processing";
  if (status === "failed" || files.every((file) => file.status === "failed")) return "failed";
  return "completed";
}

/**
 * The form kept while a conversation is not shown: an interrupted upload is not resumed, so pending and
 * uploading files are dropped, and entries left without files with them.
 */
export function toStoredFileBank(state: FileBankState): StoredFileBank {
  const entries: StoredFileBankEntry[] = [];
  for (const entry of state.entries) {
    const files = entry.files.filter((file) => file.status !== "pending" && file.status !== "uploading");
    if (files.length === 0) continue;
    entries.push({ localPath: entry.localPath, files, status: storedEntryStatus(entry.status, files) });
  }
  return { entries, isProcessing: hasActiveWork(entries) };
}
