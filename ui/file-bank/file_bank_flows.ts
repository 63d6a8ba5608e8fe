// The file bank's flows: adding files and folders, recognising what the backend already holds, uploading
// the rest and routing each upload to the cheapest processing, retrying, removing and cancelling. Every
// failure of one file ends in that file's failed state; no flow fails as a whole.

import type { UploadResult } from "../bridge";
import type { ProcessingManager } from "./background_manager";
import { enqueueClassifyJobs, jobStatesOf, linkFiles } from "./batch_operations";
import { mapBounded } from "./bounded";
import { inBatches } from "./in_list";
import type { FileBankPlatform, JobStates } from "./platform";
import { isSidecarCurrent } from "./queries";
import type { SidecarFetcher } from "./sidecar_fetcher";
import type { FileBankAction, FileBankEntry, FileBankFile, FileBankState, PathUpdate, ScanRow } from "./state";

export interface AttachCounts {
  attachedFileCount: number;
  accessibleFileCount: number;
  processingFileCount: number;
}

export const NO_FILES_ATTACHED: Readonly<AttachCounts> = Object.freeze({
  attachedFileCount: 0,
  accessibleFileCount: 0,
  processingFileCount: 0,
});

export const SIMPLE_TEXT_EXTENSIONS: ReadonlySet<string> = new Set(["txt", "md", "csv", "tsv"]);

export const FAILURE_TEXTS = {
  upload: "Upload failed",
  lookup: "Lookup failed",
  scan: "Scan failed",
  rehydration: "Rehydration failed",
  simpleText: "Simple text ingest failed",
  enqueue: "Enqueue failed",
  notInScan: "File not found in scan",
  processing: "Processing failed",
  unableToClassify: "Unable to enqueue classify job or register for monitoring.",
  fallbackFailed: ". Fallback failed: unable to enqueue classify job.",
} as const;

const ACCEPTED_FILE_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isAcceptedFileId(value: unknown): value is string {
  return typeof value === "string" && ACCEPTED_FILE_ID.test(value);
}

export function isSimpleTextPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && SIMPLE_TEXT_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

/** The folder of a path: everything before its last separator. */
export function parentFolderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut < 0) return path;
  return cut === 0 ? path.slice(0, 1) : path.slice(0, cut);
}

/** An `Error`'s message; any other rejection (a native error answer among them) gives the fixed text. */
function messageOr(error: unknown, fixed: string): string {
  return error instanceof Error ? error.message : fixed;
}

export interface FileBankFlowDeps {
  service: FileBankPlatform;
  manager: Pick<ProcessingManager, "getJob" | "registerJob" | "registerJobs" | "catchUpSidecarsForProcessing" | "retainGrant" | "finishFile">;
  /** The grant scope; none for a bank without a grant. */
  scope: string | undefined;
  dispatch(action: FileBankAction): void;
  getState(): FileBankState;
  /** The bank's own sidecar fetcher ("[file-bank]"). */
  fetcher: SidecarFetcher;
  newCancelKey?: () => string;
}

export interface ScannedFiles {
  localPath: string;
  includedFiles: readonly ScanRow[];
}

export interface FileBankFlows {
  addPaths(paths: readonly string[], options: { selectionKind: "files" | "folder" }): Promise<AttachCounts>;
  confirmScan(): Promise<AttachCounts>;
  cancelScan(): void;
  toggleSubfolders(include: boolean): Promise<void>;
  retryEntry(path: string): Promise<void>;
  removeEntry(path: string): Promise<void>;
  cancelOutstanding(): Promise<void>;
  updateFilePaths(pathUpdates: readonly PathUpdate[]): void;
  processScannedFiles(scanned: ScannedFiles): Promise<AttachCounts>;
}

class Tally implements AttachCounts {
  attachedFileCount = 0;
  accessibleFileCount = 0;
  processingFileCount = 0;
  accessible() {
    this.attachedFileCount += 1;
    this.accessibleFileCount += 1;
  }
  processing() {
    this.attachedFileCount += 1;
    this.processingFileCount += 1;
  }
  unavailable() {
    this.attachedFileCount += 1;
  }
  add(other: AttachCounts) {
    this.attachedFileCount += other.attachedFileCount;
    this.accessibleFileCount += other.accessibleFileCount;
    this.processingFileCount += other.processingFileCount;
  }
  counts(): AttachCounts {
    return {
      attachedFileCount: this.attachedFileCount,
      accessibleFileCount: this.accessibleFileCount,
      processingFileCount: this.processingFileCount,
    };
  }
}

/** A file the backend holds, at its local path. */
interface FileRef {
  path: string;
  fileId: string;
}

type UploadedRow = UploadResult["uploaded"][number];

interface UploadedFile extends FileRef {
  /** The cheaper processing the file qualifies for, if any. */
  cheaper: "rehydrate" | "ingest" | undefined;
}

/** Rehydrations and text ingests of one flow run at the same time. */
const NATIVE_CALLS_IN_FLIGHT = 4;
/** Uploaded rows marked and linked together. */
const ROWS_PER_PART = 250;

type FoundStatus = { status: "processing" } | { status: "failed"; error: string } | { status: "completed" };

function findEntryOf(state: FileBankState, path: string): FileBankEntry | undefined {
  return (
    state.entries.find((entry) => entry.localPath === path) ??
    state.entries.find((entry) => entry.files.some((file) => file.localPath === path))
  );
}

function findFile(state: FileBankState, path: string): FileBankFile | undefined {
  for (const entry of state.entries) {
    const file = entry.files.find((candidate) => candidate.localPath === path);
    if (file !== undefined) return file;
  }
  return undefined;
}

const fileIdOf = (file: FileBankFile): string | undefined => ("fileId" in file ? file.fileId : undefined);
const inFlight = (file: FileBankFile) => file.status === "pending" || file.status === "uploading" || file.status === "processing";

export function createFileBankFlows(deps: FileBankFlowDeps): FileBankFlows {
  const { service, manager, scope, dispatch, getState, fetcher } = deps;
  const newCancelKey = deps.newCancelKey ?? (() => crypto.randomUUID());
  const cancelledKeys = new Set<string>();
  const removedDuringUpload = new Map<string, Set<string>>();

  const holdingGrant = async <T>(work: () => Promise<T>): Promise<T> => {
    const release = scope === undefined ? undefined : manager.retainGrant(scope);
    try {
      return await work();
    } finally {
      release?.();
    }
  };

  const linkAll = async (fileIds: readonly string[]) => {
    if (scope === undefined || fileIds.length === 0) return;
    try {
      await linkFiles(service, scope, fileIds);
    } catch (error) {
      console.warn("[file-bank] registerConversationFile failed:", error);
    }
  };

  const unlink = async (fileIds: readonly string[], logText: string) => {
    if (scope === undefined || fileIds.length === 0 || service.unregisterConversationFiles === undefined) return;
    try {
      await service.unregisterConversationFiles(scope, fileIds);
    } catch (error) {
      console.warn(logText, error);
    }
  };

  const triggerOrchestrator = () => void service.invokeJobOrchestrator?.();

  const followProcessing = (processing: readonly FileRef[]) => {
    if (processing.length === 0) return;
    triggerOrchestrator();
    manager.registerJobs(processing, scope);
    manager.catchUpSidecarsForProcessing(processing.map(({ fileId }) => fileId));
  };

  // The backend ids of the bank's processing files, worked out again only after the state changed: work
  // on a file that left the bank meanwhile (removed, cancelled) is not started.
  let heldSeen: { state: FileBankState; ids: Set<string> } | undefined;
  const stillProcessing = (fileId: string): boolean => {
    const state = getState();
    if (heldSeen?.state !== state) {
      const ids = new Set<string>();
      for (const entry of state.entries) for (const file of entry.files) if (file.status === "processing") ids.add(file.fileId);
      heldSeen = { state, ids };
    }
    return heldSeen.ids.has(fileId);
  };

  const foundStatusesOf = async (fileIds: readonly string[]): Promise<Map<string, FoundStatus>> => {
    const states = await jobStatesOf(service, fileIds);
    const found = new Map<string, FoundStatus>();
    for (const fileId of fileIds) {
      const state = states.get(fileId);
      if (state?.active === true) found.set(fileId, { status: "processing" });
      else if (state?.failed === true) found.set(fileId, { status: "failed", error: FAILURE_TEXTS.processing });
      else found.set(fileId, { status: "completed" });
    }
    return found;
  };

  /** Reconnects files the backend already holds; answers the paths it settled. */
  const reconnect = async (
    matches: ReadonlyMap<string, string>,
    rows: ReadonlyMap<string, ScanRow>,
    allowRehydration: boolean,
    tally: Tally,
  ): Promise<Set<string>> => {
    const found = await foundStatusesOf([...matches.values()]);
    const settled = new Set<string>();
    const toLink: string[] = [];
    const processing: FileRef[] = [];
    const rehydrations: FileRef[] = [];
    for (const [path, fileId] of matches) {
      settled.add(path);
      const result = found.get(fileId) ?? { status: "completed" };
      if (allowRehydration && result.status === "completed" && rows.get(path)?.hasSidecar === true && scope !== undefined) {
        rehydrations.push({ path, fileId });
        continue;
      }
      dispatch({
        type: "FILE_RECONNECTED",
        localPath: path,
        fileId,
        status: result.status,
        ...(result.status === "failed" ? { error: result.error } : {}),
      });
      toLink.push(fileId);
      if (result.status === "completed") tally.accessible();
      else if (result.status === "processing") {
        tally.processing();
        processing.push({ path, fileId });
      } else tally.unavailable();
    }
    if (rehydrations.length > 0) {
      for (const { path, fileId } of rehydrations) dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId, status: "processing" });
      await linkAll(rehydrations.map(({ fileId }) => fileId));
      await mapBounded(rehydrations, NATIVE_CALLS_IN_FLIGHT, async ({ path, fileId }) => {
        if (!stillProcessing(fileId)) return;
        dispatch({ type: "FILE_REHYDRATING", fileId });
        try {
          await service.rehydrateFile(fileId, path, scope);
          dispatch({ type: "FILE_REHYDRATED", fileId });
          tally.accessible();
        } catch (error) {
          dispatch({ type: "FILE_REHYDRATE_FAILED", localPath: path, error: messageOr(error, FAILURE_TEXTS.rehydration) });
          tally.unavailable();
        }
      });
    }
    await linkAll(toLink);
    followProcessing(processing);
    return settled;
  };

  /**
   * Queues the classification of the files still in the bank and registers the queued ones with the
   * manager; a file that could not be queued fails with the action `failure` gives for it.
   */
  const classifyHeld = async <F extends FileRef>(files: readonly F[], failure: (file: F) => FileBankAction, tally: Tally) => {
    const held = files.filter(({ fileId }) => stillProcessing(fileId));
    if (held.length === 0) return;
    let failures: Map<string, unknown>;
    try {
      failures = await enqueueClassifyJobs(service, held.map(({ fileId }) => fileId));
    } catch (error) {
      failures = new Map(held.map(({ fileId }) => [fileId, error]));
    }
    for (const error of failures.values()) console.warn("[file-bank] enqueueClassifyJob failed", error);
    manager.registerJobs(
      held.filter(({ fileId }) => !failures.has(fileId)),
      scope,
    );
    for (const file of held) {
      if (failures.has(file.fileId)) {
        dispatch(failure(file));
        tally.unavailable();
      } else tally.processing();
    }
  };

  /**
   * Routes uploaded files to the cheapest processing: a current local sidecar is rehydrated, plain text
   * ingested, the rest classified (and a failed rehydration or ingest too).
   */
  const routeUploaded = async (files: readonly UploadedFile[], tally: Tally) => {
    const plain: FileRef[] = [];
    const cheaper: UploadedFile[] = [];
    for (const file of files) {
      if (file.cheaper !== undefined && scope === undefined) {
        console.warn("[file-bank] No conversation grant; cannot rehydrate, falling back to classify");
        plain.push(file);
      } else if (file.cheaper !== undefined) cheaper.push(file);
      else plain.push(file);
    }
    const classified = classifyHeld(plain, ({ path }) => ({ type: "FILE_UPLOAD_FAILED", localPath: path, error: FAILURE_TEXTS.unableToClassify }), tally);
    const fallbacks: Array<FileRef & { error: unknown; what: string }> = [];
    await mapBounded(cheaper, NATIVE_CALLS_IN_FLIGHT, async ({ path, fileId, cheaper: how }) => {
      if (!stillProcessing(fileId)) return;
      dispatch({ type: "FILE_REHYDRATING", fileId });
      try {
        if (how === "rehydrate") await service.rehydrateFile(fileId, path, scope);
        else await service.ingestSimpleTextFile(fileId, path, scope);
        dispatch({ type: "FILE_REHYDRATED", fileId });
        tally.accessible();
      } catch (error) {
        const what = how === "rehydrate" ? FAILURE_TEXTS.rehydration : FAILURE_TEXTS.simpleText;
        const logWhat = how === "rehydrate" ? "Rehydrate failed" : FAILURE_TEXTS.simpleText;
        console.warn(`[file-bank] ${logWhat}; falling back to normal processing`, error);
        fallbacks.push({ path, fileId, error, what });
      }
    });
    await classified;
    await classifyHeld(
      fallbacks,
      ({ path, error, what }) => ({ type: "FILE_REHYDRATE_FAILED", localPath: path, error: messageOr(error, what) + FAILURE_TEXTS.fallbackFailed }),
      tally,
    );
  };

  /** Server-side duplicates: still processing in the backend, or done under their earlier upload. */
  const settleDuplicates = async (rows: readonly UploadedRow[], tally: Tally) => {
    if (rows.length === 0) return;
    let states: Map<string, JobStates> | undefined;
    try {
      states = await jobStatesOf(service, rows.map((row) => row.fileId));
    } catch (error) {
      console.warn("[file-bank] hasActiveJobs failed; treating as processing", error);
    }
    const processing: FileRef[] = [];
    for (const row of rows) {
      if (states === undefined || states.get(row.fileId)?.active === true) {
        dispatch({ type: "FILE_RECONNECTED", localPath: row.localPath, fileId: row.fileId, status: "processing" });
        processing.push({ path: row.localPath, fileId: row.fileId });
        tally.processing();
      } else {
        dispatch({ type: "FILE_DEDUPLICATED", localPath: row.localPath, fileId: row.fileId, canonicalFilename: row.canonicalFilename! });
        tally.accessible();
      }
    }
    if (processing.length === 0) return;
    triggerOrchestrator();
    manager.registerJobs(processing, scope);
    for (const { fileId } of processing) fetcher.fetchSidecar(fileId, manager.finishFile, scope === undefined ? {} : { conversationId: scope });
  };

  const upload = async (entryPath: string, rows: readonly ScanRow[], tally: Tally) => {
    const key = newCancelKey();
    const removed = new Set<string>();
    removedDuringUpload.set(key, removed);
    dispatch({ type: "UPLOAD_STARTED", localPath: entryPath, uploadCancelKey: key });
    try {
      let result;
      try {
        result = await service.uploadFiles(rows, key, scope);
      } catch (error) {
        const text = messageOr(error, FAILURE_TEXTS.upload);
        for (const row of rows) {
          dispatch({ type: "FILE_UPLOAD_FAILED", localPath: row.path, error: text });
          tally.unavailable();
        }
        return;
      }
      if (cancelledKeys.has(key)) {
        await unlink(
          result.uploaded.map((row) => row.fileId),
          "[file-bank] post-cancel unregisterConversationFiles failed:",
        );
        return;
      }
      // The rows are taken in order, a part at a time: each part's files are marked uploaded and linked
      // with one request, and a removal or a cancel made meanwhile is seen before the next part.
      const uploaded: UploadedFile[] = [];
      const parts = inBatches(result.uploaded, ROWS_PER_PART);
      for (let index = 0; index < parts.length; index += 1) {
        if (cancelledKeys.has(key)) {
          await unlink(
            parts.slice(index).flat().map((row) => row.fileId),
            "[file-bank] post-cancel unregisterConversationFiles failed:",
          );
          break;
        }
        const part = parts[index]!;
        await unlink(
          part.filter((row) => removed.has(row.localPath)).map((row) => row.fileId),
          "[file-bank] post-removeEntry unregisterConversationFiles failed:",
        );
        const kept = part.filter((row) => !removed.has(row.localPath));
        const duplicates = kept.filter((row) => row.isDuplicate && row.canonicalFilename);
        const fresh = kept.filter((row) => !(row.isDuplicate && row.canonicalFilename));
        for (const row of fresh) dispatch({ type: "FILE_UPLOADED", localPath: row.localPath, fileId: row.fileId });
        await linkAll(kept.map((row) => row.fileId));
        await settleDuplicates(duplicates, tally);
        for (const row of fresh) {
          const cheaper = isSidecarCurrent(row.hasSidecar, row.sidecarClassification, row.sidecarSchemaVersion)
            ? "rehydrate"
            : isSimpleTextPath(row.localPath)
              ? "ingest"
              : undefined;
          uploaded.push({ path: row.localPath, fileId: row.fileId, cheaper });
        }
      }
      await routeUploaded(uploaded, tally);
      for (const row of result.failed) {
        if (removed.has(row.localPath)) continue;
        dispatch({ type: "FILE_UPLOAD_FAILED", localPath: row.localPath, error: row.error });
        tally.unavailable();
      }
    } finally {
      removedDuringUpload.delete(key);
      cancelledKeys.delete(key);
    }
  };

  const processScannedFiles = async ({ localPath, includedFiles }: ScannedFiles): Promise<AttachCounts> => {
    const tally = new Tally();
    // Only files this entry holds and that wait for processing; a file held elsewhere stays there.
    const entry = getState().entries.find((candidate) => candidate.localPath === localPath);
    const waiting = new Set(entry?.files.filter((file) => file.status === "pending").map((file) => file.localPath) ?? []);
    const rows = new Map<string, ScanRow>();
    for (const row of includedFiles) if (waiting.has(row.path) && !rows.has(row.path)) rows.set(row.path, row);
    if (rows.size === 0) return tally.counts();
    const unsettled = new Set(rows.keys());
    const settle = (paths: Iterable<string>) => {
      for (const path of paths) unsettled.delete(path);
    };

    // 1. By source path.
    try {
      const byPath = await service.findExistingFiles([...rows.keys()]);
      const matches = new Map([...byPath].filter(([path]) => rows.has(path)));
      settle(await reconnect(matches, rows, false, tally));
    } catch (error) {
      const text = messageOr(error, FAILURE_TEXTS.lookup);
      for (const path of rows.keys()) {
        dispatch({ type: "FILE_UPLOAD_FAILED", localPath: path, error: text });
      }
      const failed = new Tally();
      for (let i = 0; i < rows.size; i += 1) failed.unavailable();
      return failed.counts();
    }

    // 2. By work the manager follows.
    const followed: string[] = [];
    for (const path of [...unsettled]) {
      const job = manager.getJob(path);
      if (job === undefined || job.status === "failed") continue;
      const done = job.status === "completed";
      dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId: job.fileId, status: done ? "completed" : "processing" });
      if (done) tally.accessible();
      else tally.processing();
      unsettled.delete(path);
      followed.push(job.fileId);
    }
    await linkAll(followed);

    // 3. By content.
    if (unsettled.size > 0) {
      try {
        const byContent = await service.findExistingFilesByContent([...unsettled], scope);
        const kept = new Map([...byContent].filter(([path, fileId]) => unsettled.has(path) && isAcceptedFileId(fileId)));
        if (kept.size > 0) {
          settle(await reconnect(kept, rows, true, tally));
          try {
            await service.refreshSourcePaths(kept);
          } catch (error) {
            console.warn("[file-bank] refreshSourcePaths failed; skipping", error);
          }
        }
      } catch (error) {
        console.warn("[file-bank] findExistingFilesByContent failed; skipping", error);
      }
    }

    // 4. Upload the rest.
    if (unsettled.size > 0) {
      await upload(
        localPath,
        [...unsettled].map((path) => rows.get(path)!),
        tally,
      );
    }
    return tally.counts();
  };

  const addPaths: FileBankFlows["addPaths"] = (paths, { selectionKind }) =>
    holdingGrant(async () => {
      const tally = new Tally();
      const isFolder = selectionKind === "folder";
      for (const path of paths) {
        let scan;
        try {
          scan = await service.scanDirectory(path, !isFolder, scope);
        } catch (error) {
          console.warn("[file-bank] scan failed", path, error);
          if (isFolder) return tally.counts();
          dispatch({ type: "SCAN_STARTED", localPath: path });
          dispatch({ type: "SCAN_COMPLETED", localPath: path, includedFiles: [] });
          continue;
        }
        if (isFolder) {
          dispatch({
            type: "SET_PENDING_SCAN",
            pendingScan: { localPath: path, includedFiles: scan.includedFiles, analysis: scan.analysis, includeSubfolders: false },
          });
          return tally.counts();
        }
        dispatch({ type: "SCAN_STARTED", localPath: path });
        dispatch({ type: "SCAN_COMPLETED", localPath: path, includedFiles: scan.includedFiles });
        tally.add(await processScannedFiles({ localPath: path, includedFiles: scan.includedFiles }));
      }
      return tally.counts();
    });

  const confirmScan = () =>
    holdingGrant(async () => {
      const pending = getState().pendingScan;
      if (pending === undefined) return { ...NO_FILES_ATTACHED };
      dispatch({ type: "CLEAR_PENDING_SCAN" });
      dispatch({ type: "SCAN_STARTED", localPath: pending.localPath });
      dispatch({ type: "SCAN_COMPLETED", localPath: pending.localPath, includedFiles: pending.includedFiles });
      return processScannedFiles({ localPath: pending.localPath, includedFiles: pending.includedFiles });
    });

  const toggleSubfolders = (include: boolean) =>
    holdingGrant(async () => {
      const pending = getState().pendingScan;
      if (pending === undefined) return;
      try {
        const scan = await service.scanDirectory(pending.localPath, include, scope);
        if (getState().pendingScan?.localPath !== pending.localPath) return;
        dispatch({
          type: "SET_PENDING_SCAN",
          pendingScan: { localPath: pending.localPath, includedFiles: scan.includedFiles, analysis: scan.analysis, includeSubfolders: include },
        });
      } catch (error) {
        console.warn("[file-bank] Failed to re-scan folder for toggle", pending.localPath, include, error);
      }
    });

  const retryEntry = (path: string) =>
    holdingGrant(async () => {
      const file = findFile(getState(), path);
      if (file === undefined || file.status !== "failed") return;
      const fileId = file.fileId;
      dispatch({ type: "RETRY_ENTRY", localPath: path });
      if (fileId !== undefined) {
        try {
          await service.enqueueClassifyJob(fileId);
          manager.registerJob(path, fileId, scope);
          dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId, status: "processing" });
          await linkAll([fileId]);
        } catch (error) {
          dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId, status: "failed", error: messageOr(error, FAILURE_TEXTS.enqueue) });
        }
        return;
      }
      let scan;
      try {
        scan = await service.scanDirectory(parentFolderOf(path), false, scope);
      } catch {
        dispatch({ type: "FILE_UPLOAD_FAILED", localPath: path, error: FAILURE_TEXTS.scan });
        return;
      }
      const row = scan.includedFiles.find((candidate) => candidate.path === path);
      if (row === undefined) {
        dispatch({ type: "FILE_UPLOAD_FAILED", localPath: path, error: FAILURE_TEXTS.notInScan });
        return;
      }
      const entry = findEntryOf(getState(), path);
      if (entry === undefined) return;
      await processScannedFiles({ localPath: entry.localPath, includedFiles: [row] });
    });

  const cancelUploadKey = async (key: string) => {
    cancelledKeys.add(key);
    try {
      await service.cancelUpload?.(key);
    } catch {
      // The upload's own answer still arrives and is dropped.
    }
  };

  const removeEntry = async (path: string) => {
    const state = getState();
    const entry = findEntryOf(state, path);
    if (entry === undefined) return;
    const wholeEntry = entry.localPath === path;
    const removedFiles = wholeEntry ? entry.files : entry.files.filter((file) => file.localPath === path);
    const uploading = entry.files.filter((file) => file.status === "uploading");
    const key = entry.uploadCancelKey;
    if (key !== undefined && uploading.length > 0) {
      const onlyUploading = uploading.length === 1 && uploading[0]!.localPath === path;
      if (wholeEntry || onlyUploading) await cancelUploadKey(key);
      else if (uploading.some((file) => file.localPath === path)) removedDuringUpload.get(key)?.add(path);
    }
    const fileIds = removedFiles.map(fileIdOf).filter((id): id is string => id !== undefined);
    await unlink(fileIds, "[file-bank] unregisterConversationFiles failed:");
    dispatch({ type: "REMOVE_ENTRY", localPath: path });
  };

  const cancelOutstanding = async () => {
    const keys = new Set<string>();
    const fileIds = new Set<string>();
    const paths: string[] = [];
    for (const entry of getState().entries) {
      const flying = entry.files.filter(inFlight);
      if (flying.length === 0) continue;
      if (entry.uploadCancelKey !== undefined && flying.some((file) => file.status === "uploading")) keys.add(entry.uploadCancelKey);
      for (const file of flying) if (file.status === "processing") fileIds.add(file.fileId);
      if (flying.length === entry.files.length) paths.push(entry.localPath);
      else paths.push(...flying.map((file) => file.localPath));
    }
    if (paths.length === 0) return;
    for (const key of keys) cancelledKeys.add(key);
    await Promise.all([...keys].map((key) => cancelUploadKey(key)));
    await unlink([...fileIds], "[file-bank] unregisterConversationFiles (cancelOutstanding) failed:");
    for (const path of paths) dispatch({ type: "REMOVE_ENTRY", localPath: path });
  };

  return {
    addPaths,
    confirmScan,
    cancelScan: () => dispatch({ type: "CLEAR_PENDING_SCAN" }),
    toggleSubfolders,
    retryEntry,
    removeEntry,
    cancelOutstanding,
    updateFilePaths: (pathUpdates) => {
      if (pathUpdates.length > 0) dispatch({ type: "FILE_PATHS_UPDATED", pathUpdates });
    },
    processScannedFiles,
  };
}
