// A file bank: the local files one grant scope has added, each with its processing state in the backend.
// Only the reducer changes it.

import type { ScanAnalysis, ScannedFile } from "../bridge";

export type EntryStatus = "discovering" | "processing" | "completed" | "failed";

export type FileStatus = "pending" | "uploading" | "processing" | "completed" | "failed" | "duplicate";

export type ProcessingSubstatus = "classifying" | "parsing" | "splitting" | "extracting" | "rehydrating";

interface FileBase {
  /** Absolute path; a path occurs at most once across all entries. */
  localPath: string;
  /** Whether the local sidecar store holds a complete sidecar for the file's content (from the scan). */
  hasSidecar: boolean;
}

export interface PendingFile extends FileBase {
  status: "pending";
}

export interface UploadingFile extends FileBase {
  status: "uploading";
}

export interface ProcessingFile extends FileBase {
  status: "processing";
  fileId: string;
  substatus?: ProcessingSubstatus;
}

export interface CompletedFile extends FileBase {
  status: "completed";
  fileId: string;
  /** Some processing job of the file failed. */
  processingIncomplete?: true;
}

export interface FailedFile extends FileBase {
  status: "failed";
  error: string;
  /** Kept when the file failed after the backend knew it. */
  fileId?: string;
}

export interface DuplicateFile extends FileBase {
  status: "duplicate";
  fileId: string;
  /** File name of the earlier upload this file duplicates. */
  canonicalFilename: string;
}

export type FileBankFile = PendingFile | UploadingFile | ProcessingFile | CompletedFile | FailedFile | DuplicateFile;

/** One picked folder, or one picked file. */
export interface FileBankEntry {
  /** The picked path (the folder, or the file itself); unique within the state. */
  localPath: string;
  files: FileBankFile[];
  status: EntryStatus;
  uploadCancelKey?: string;
}

/** What the reducer needs of a scan row; the flows hand over whole scan rows. */
export type ScanRow = Pick<ScannedFile, "path" | "hasSidecar"> & Partial<ScannedFile>;

/** A scanned folder awaiting the user's confirmation. */
export interface PendingScan {
  localPath: string;
  includedFiles: ScanRow[];
  analysis: ScanAnalysis;
  includeSubfolders: boolean;
}

export interface FileBankState {
  entries: FileBankEntry[];
  /** Some entry is discovering or some file is pending, uploading or processing. */
  isProcessing: boolean;
  pendingScan?: PendingScan;
}

/** The form in which a file bank is kept while its conversation is not shown. */
export interface StoredFileBankEntry {
  localPath: string;
  files: FileBankFile[];
  status: EntryStatus;
}

export interface StoredFileBank {
  entries: StoredFileBankEntry[];
  isProcessing: boolean;
}

export interface PathUpdate {
  oldPath: string;
  newPath: string;
}

export type FileBankAction =
  | { type: "SCAN_STARTED"; localPath: string }
  | { type: "SCAN_COMPLETED"; localPath: string; includedFiles: readonly ScanRow[] }
  | { type: "UPLOAD_STARTED"; localPath: string; uploadCancelKey: string }
  | { type: "FILE_UPLOADED"; localPath: string; fileId: string }
  /** Many `FILE_UPLOADED` at once, as one part of an upload answers. */
  | { type: "FILES_UPLOADED"; uploads: ReadonlyArray<{ localPath: string; fileId: string }> }
  | { type: "FILE_DEDUPLICATED"; localPath: string; fileId: string; canonicalFilename: string }
  | { type: "FILE_UPLOAD_FAILED"; localPath: string; error: string }
  | { type: "JOB_STATUS_CHANGED"; fileId: string; status: string; errorMessage?: string | null; kind?: string | null }
  | { type: "SIDECAR_WRITTEN"; fileId: string; processingIncomplete?: boolean }
  | { type: "FILE_REHYDRATING"; fileId: string }
  | { type: "FILE_REHYDRATED"; fileId: string }
  | { type: "FILE_REHYDRATE_FAILED"; localPath: string; error: string }
  | { type: "RETRY_ENTRY"; localPath: string }
  | { type: "REMOVE_ENTRY"; localPath: string }
  | { type: "FILE_RECONNECTED"; localPath: string; fileId: string; status: string; error?: string | null }
  | { type: "SET_PENDING_SCAN"; pendingScan: PendingScan }
  | { type: "CLEAR_PENDING_SCAN" }
  | { type: "FILE_PATHS_UPDATED"; pathUpdates: readonly PathUpdate[] };

export type FileBankActionType = FileBankAction["type"];
