// The one place a file bank changes. An action that does not apply gives back the same state object, so
// that answers arriving after the user moved on (a removed file, a cancelled upload) change nothing.

import { carryCounts, carryIndex, locateByPath as locateInEntries, locateProcessing as locateProcessingInEntries, type FileLocation } from "./file_index";
import { rewritePath } from "./path_rewrite";
import { entryStatusOf, hasActiveWork } from "./queries";
import type {
  FileBankAction,
  FileBankEntry,
  FileBankFile,
  FileBankState,
  ProcessingFile,
  ProcessingSubstatus,
  ScanRow,
  StoredFileBank,
} from "./state";

const SUBSTATUS_OF_JOB_KIND: Readonly<Record<string, ProcessingSubstatus>> = {
  classify: "classifying",
  parse: "parsing",
  split: "splitting",
  extract: "extracting",
};

function substatusOfJobKind(kind: string | null | undefined): ProcessingSubstatus | undefined {
  return typeof kind === "string" && Object.prototype.hasOwnProperty.call(SUBSTATUS_OF_JOB_KIND, kind)
    ? SUBSTATUS_OF_JOB_KIND[kind]
    : undefined;
}

export function createInitialFileBankState(stored?: StoredFileBank | FileBankState): FileBankState {
  return { entries: [], isProcessing: false, ...stored };
}

function locateByPath(state: FileBankState, path: string): FileLocation | undefined {
  return locateInEntries(state.entries, path);
}

/** Only a processing file answers to its backend id: jobs of finished or failed files are old news. */
function locateProcessing(state: FileBankState, fileId: string): FileLocation | undefined {
  return locateProcessingInEntries(state.entries, fileId);
}

function fileAt(state: FileBankState, at: FileLocation): FileBankFile {
  return state.entries[at.entryIndex]!.files[at.fileIndex]!;
}

function withEntries(state: FileBankState, entries: FileBankEntry[]): FileBankState {
  return { ...state, entries, isProcessing: hasActiveWork(entries) };
}

function withEntryFiles(state: FileBankState, entryIndex: number, files: FileBankFile[]): FileBankState {
  const entries = state.entries.slice();
  const entry = entries[entryIndex]!;
  entries[entryIndex] = { ...entry, files, status: entryStatusOf(files) };
  return withEntries(state, entries);
}

/** One file changed in place: the index and the counts of the lists before go on with the new lists. */
function replaceFile(state: FileBankState, at: FileLocation, file: FileBankFile): FileBankState {
  const before = state.entries[at.entryIndex]!.files;
  const files = before.slice();
  files[at.fileIndex] = file;
  carryCounts(before, files, before[at.fileIndex]!, file);
  const next = withEntryFiles(state, at.entryIndex, files);
  carryIndex(state.entries, next.entries, at, file);
  return next;
}

/** An uploading file is processing once the backend holds it. */
function uploadedFile(file: FileBankFile, fileId: string): FileBankFile | undefined {
  return file.status === "uploading" ? { ...base(file), status: "processing", fileId } : undefined;
}

/** Uploads answered together: each entry they touch has its files copied once, however many they are. */
function filesUploaded(state: FileBankState, uploads: ReadonlyArray<{ localPath: string; fileId: string }>): FileBankState {
  const copies = new Map<number, FileBankFile[]>();
  const changed: Array<[FileLocation, FileBankFile]> = [];
  for (const { localPath, fileId } of uploads) {
    const at = locateByPath(state, localPath);
    if (at === undefined) continue;
    const copy = copies.get(at.entryIndex);
    const next = uploadedFile((copy ?? state.entries[at.entryIndex]!.files)[at.fileIndex]!, fileId);
    if (next === undefined) continue;
    const files = copy ?? state.entries[at.entryIndex]!.files.slice();
    copies.set(at.entryIndex, files);
    files[at.fileIndex] = next;
    changed.push([at, next]);
  }
  if (copies.size === 0) return state;
  const entries = state.entries.slice();
  for (const [entryIndex, files] of copies) entries[entryIndex] = { ...entries[entryIndex]!, files, status: entryStatusOf(files) };
  const next = withEntries(state, entries);
  for (const [at, file] of changed) carryIndex(state.entries, next.entries, at, file);
  return next;
}

function updateFoundFile(
  state: FileBankState,
  at: FileLocation | undefined,
  change: (file: FileBankFile) => FileBankFile | undefined,
): FileBankState {
  if (at === undefined) return state;
  const next = change(fileAt(state, at));
  return next === undefined ? state : replaceFile(state, at, next);
}

function base(file: FileBankFile) {
  return { localPath: file.localPath, hasSidecar: file.hasSidecar };
}

function withoutPendingScanOf(state: FileBankState, path: string): FileBankState {
  if (state.pendingScan?.localPath !== path) return state;
  const { pendingScan: _dropped, ...rest } = state;
  return rest;
}

function scanCompleted(state: FileBankState, localPath: string, includedFiles: readonly ScanRow[]): FileBankState {
  const entryIndex = state.entries.findIndex((entry) => entry.localPath === localPath);
  if (entryIndex < 0) return state;
  const entry = state.entries[entryIndex]!;
  // A path belongs to one entry only: files another entry already holds stay there.
  const heldElsewhere = new Set(
    state.entries.flatMap((other, index) => (index === entryIndex ? [] : other.files.map((file) => file.localPath))),
  );
  const seen = new Set<string>();
  const held = new Map<string, FileBankFile>();
  for (const file of entry.files) if (!held.has(file.localPath)) held.set(file.localPath, file);
  const files: FileBankFile[] = [];
  for (const row of includedFiles) {
    if (heldElsewhere.has(row.path) || seen.has(row.path)) continue;
    seen.add(row.path);
    const existing = held.get(row.path);
    if (existing !== undefined && existing.status !== "pending" && existing.status !== "duplicate") {
      files.push({ ...existing, hasSidecar: row.hasSidecar });
    } else {
      files.push({ localPath: row.path, hasSidecar: row.hasSidecar, status: "pending" });
    }
  }
  return withEntryFiles(state, entryIndex, files);
}

function uploadStarted(state: FileBankState, localPath: string, uploadCancelKey: string): FileBankState {
  const entryIndex = state.entries.findIndex((entry) => entry.localPath === localPath);
  if (entryIndex < 0) return state;
  const entries = state.entries.slice();
  const entry = entries[entryIndex]!;
  const files = entry.files.map((file): FileBankFile => (file.status === "pending" ? { ...base(file), status: "uploading" } : file));
  entries[entryIndex] = { ...entry, files, status: entryStatusOf(files), uploadCancelKey };
  return withEntries(state, entries);
}

function jobStatusChanged(
  state: FileBankState,
  action: Extract<FileBankAction, { type: "JOB_STATUS_CHANGED" }>,
): FileBankState {
  return updateFoundFile(state, locateProcessing(state, action.fileId), (file) => {
    const processing = file as ProcessingFile;
    if (action.status === "failed") {
      return { ...base(file), status: "failed", fileId: processing.fileId, error: action.errorMessage || "Unknown error" };
    }
    if (action.status !== "created" && action.status !== "running") return undefined;
    const substatus = substatusOfJobKind(action.kind);
    if (substatus === undefined || substatus === processing.substatus) return undefined;
    return { ...processing, substatus };
  });
}

function removeEntry(state: FileBankState, localPath: string): FileBankState {
  const entryIndex = state.entries.findIndex((entry) => entry.localPath === localPath);
  if (entryIndex >= 0) {
    return withoutPendingScanOf(withEntries(state, state.entries.filter((_, index) => index !== entryIndex)), localPath);
  }
  const at = locateByPath(state, localPath);
  if (at === undefined) return state;
  const entry = state.entries[at.entryIndex]!;
  const files = entry.files.filter((_, index) => index !== at.fileIndex);
  if (files.length > 0) return withEntryFiles(state, at.entryIndex, files);
  const entries = state.entries.filter((_, index) => index !== at.entryIndex);
  return withoutPendingScanOf(withEntries(state, entries), entry.localPath);
}

function fileReconnected(
  state: FileBankState,
  action: Extract<FileBankAction, { type: "FILE_RECONNECTED" }>,
): FileBankState {
  return updateFoundFile(state, locateByPath(state, action.localPath), (file): FileBankFile => {
    // A failed file keeps its id, so that a retry can queue its processing again without an upload.
    if (action.status === "failed") {
      return { ...base(file), status: "failed", fileId: action.fileId, error: action.error || "Processing failed" };
    }
    if (action.status === "completed") return { ...base(file), status: "completed", fileId: action.fileId };
    return { ...base(file), status: "processing", fileId: action.fileId };
  });
}

function filePathsUpdated(state: FileBankState, action: Extract<FileBankAction, { type: "FILE_PATHS_UPDATED" }>): FileBankState {
  if (action.pathUpdates.length === 0) return state;
  let changed = false;
  const rewrite = (path: string) => {
    const next = rewritePath(path, action.pathUpdates);
    if (next !== path) changed = true;
    return next;
  };
  const entries = state.entries.map((entry) => {
    const localPath = rewrite(entry.localPath);
    let filesChanged = false;
    const files = entry.files.map((file) => {
      const path = rewrite(file.localPath);
      if (path === file.localPath) return file;
      filesChanged = true;
      return { ...file, localPath: path };
    });
    return localPath === entry.localPath && !filesChanged ? entry : { ...entry, localPath, files };
  });
  const pendingScan =
    state.pendingScan === undefined ? undefined : { ...state.pendingScan, localPath: rewrite(state.pendingScan.localPath) };
  if (!changed) return state;
  return { ...state, entries, ...(pendingScan !== undefined ? { pendingScan } : {}) };
}

export function fileBankReducer(state: FileBankState, action: FileBankAction): FileBankState {
  switch (action.type) {
    case "SCAN_STARTED": {
      if (state.entries.some((entry) => entry.localPath === action.localPath)) return state;
      const entries = [...state.entries, { localPath: action.localPath, files: [], status: "discovering" as const }];
      return withoutPendingScanOf(withEntries(state, entries), action.localPath);
    }
    case "SCAN_COMPLETED":
      return scanCompleted(state, action.localPath, action.includedFiles);
    case "UPLOAD_STARTED":
      return uploadStarted(state, action.localPath, action.uploadCancelKey);
    case "FILE_UPLOADED":
      return updateFoundFile(state, locateByPath(state, action.localPath), (file) => uploadedFile(file, action.fileId));
    case "FILES_UPLOADED":
      return filesUploaded(state, action.uploads);
    case "FILE_DEDUPLICATED":
      return updateFoundFile(state, locateByPath(state, action.localPath), (file) =>
        file.status === "uploading"
          ? { ...base(file), status: "duplicate", fileId: action.fileId, canonicalFilename: action.canonicalFilename }
          : undefined,
      );
    case "FILE_UPLOAD_FAILED":
      return updateFoundFile(state, locateByPath(state, action.localPath), (file) => {
        if (file.status === "processing") return { ...base(file), status: "failed", fileId: file.fileId, error: action.error };
        if (file.status === "pending" || file.status === "uploading") return { ...base(file), status: "failed", error: action.error };
        return undefined;
      });
    case "JOB_STATUS_CHANGED":
      return jobStatusChanged(state, action);
    case "SIDECAR_WRITTEN":
      return updateFoundFile(state, locateProcessing(state, action.fileId), (file) => ({
        ...base(file),
        status: "completed",
        fileId: action.fileId,
        ...(action.processingIncomplete === true ? { processingIncomplete: true as const } : {}),
      }));
    case "FILE_REHYDRATING":
      return updateFoundFile(state, locateProcessing(state, action.fileId), (file) =>
        file.status === "processing" && file.substatus !== "rehydrating" ? { ...file, substatus: "rehydrating" } : undefined,
      );
    case "FILE_REHYDRATED":
      return updateFoundFile(state, locateProcessing(state, action.fileId), (file) => ({
        ...base(file),
        status: "completed",
        fileId: action.fileId,
      }));
    case "FILE_REHYDRATE_FAILED":
      return updateFoundFile(state, locateByPath(state, action.localPath), (file) =>
        file.status === "processing" ? { ...base(file), status: "failed", error: action.error } : undefined,
      );
    case "RETRY_ENTRY":
      return updateFoundFile(state, locateByPath(state, action.localPath), (file) =>
        file.status === "failed" ? { ...base(file), status: "pending" } : undefined,
      );
    case "REMOVE_ENTRY":
      return removeEntry(state, action.localPath);
    case "FILE_RECONNECTED":
      return fileReconnected(state, action);
    case "SET_PENDING_SCAN":
      return { ...state, pendingScan: action.pendingScan };
    case "CLEAR_PENDING_SCAN": {
      if (state.pendingScan === undefined) return state;
      const { pendingScan: _cleared, ...rest } = state;
      return rest;
    }
    case "FILE_PATHS_UPDATED":
      return filePathsUpdated(state, action);
  }
}
