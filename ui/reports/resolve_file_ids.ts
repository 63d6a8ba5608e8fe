// Makes sure every usable file of a folder has a record in the backend before the report is asked for:
// by its own id, by its stored source path, by its content, or by uploading it again and waiting for its
// classification. A file that cannot be linked fails the whole generation.

import { baseName } from "../base/paths";
import { isAcceptedFileId } from "../file-bank/held_files";
import type { FileBankPlatform } from "../file-bank/platform";
import type { TimerSource } from "../base/timers";

export const CLASSIFICATION_POLL_MS = 2_000;
export const CLASSIFICATION_WAIT_MS = 60_000;

export type ResolveTdrDatabaseFileIdsErrorCode = "upload_failed" | "sync_timeout";

export const RESOLVE_MESSAGES = {
  uploadFailed: "Some files could not be uploaded for report generation.",
  linkFailed: "Some files could not be linked for report generation.",
  syncTimeout: "Files were uploaded but classification is still in progress. Try again in a moment.",
} as const;

export class ResolveTdrDatabaseFileIdsError extends Error {
  constructor(
    readonly code: ResolveTdrDatabaseFileIdsErrorCode,
    message: string,
  ) {
    super(message);
    this.name = "ResolveTdrDatabaseFileIdsError";
  }
}

export interface UsableFile {
  localPath: string;
  fileId: string;
  hasSidecar: boolean;
}

export interface ResolveDeps {
  platform: Pick<FileBankPlatform, "findExistingFiles" | "uploadFiles"> &
    Partial<Pick<FileBankPlatform, "findExistingFilesByContent" | "enqueueClassifyJob" | "invokeJobOrchestrator">>;
  /** Of the given ids, those with a row in the organisation (only classified rows when asked). */
  existingFileIds(ids: readonly string[], options: { classifiedOnly: boolean }): Promise<Set<string>>;
  timers: Pick<TimerSource, "now" | "setTimeout">;
  newCancelKey?: () => string;
}

function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function checked<T>(work: () => Promise<T>, prefix: string): Promise<T> {
  try {
    return await work();
  } catch (error) {
    throw new Error(`${prefix}${messageOf(error)}`);
  }
}

const sleep = (timers: ResolveDeps["timers"], ms: number) => new Promise<void>((resolve) => void timers.setTimeout(resolve, ms));

async function waitForClassification(ids: readonly string[], deps: ResolveDeps): Promise<void> {
  const start = deps.timers.now();
  for (;;) {
    const classified = await checked(() => deps.existingFileIds(ids, { classifiedOnly: true }), "Unable to verify file classifications: ");
    if (ids.every((id) => classified.has(id))) return;
    if (deps.timers.now() - start >= CLASSIFICATION_WAIT_MS) {
      throw new ResolveTdrDatabaseFileIdsError("sync_timeout", RESOLVE_MESSAGES.syncTimeout);
    }
    await sleep(deps.timers, CLASSIFICATION_POLL_MS);
  }
}

/** The backend file ids of a folder's usable files, in their order; `resolved` is shared by both folders. */
export async function resolveTdrFileIds(
  files: readonly UsableFile[],
  resolved: Map<string, string>,
  scope: string,
  deps: ResolveDeps,
): Promise<string[]> {
  if (files.length === 0) return [];
  const open = () => files.filter((file) => !resolved.has(file.localPath));

  if (open().length > 0) {
    const ids = open().map((file) => file.fileId);
    const existing = await checked(() => deps.existingFileIds(ids, { classifiedOnly: false }), "Unable to verify uploaded files: ");
    for (const file of open()) if (existing.has(file.fileId)) resolved.set(file.localPath, file.fileId);
  }
  if (open().length > 0) {
    const byPath = await deps.platform.findExistingFiles(open().map((file) => file.localPath));
    for (const [path, id] of byPath) resolved.set(path, id);
  }
  if (open().length > 0 && deps.platform.findExistingFilesByContent) {
    const byContent = await deps.platform.findExistingFilesByContent(open().map((file) => file.localPath), scope);
    for (const file of open()) {
      const id = byContent.get(file.localPath);
      if (isAcceptedFileId(id)) resolved.set(file.localPath, id);
    }
  }

  const newIds: string[] = [];
  const remaining = open();
  if (remaining.length > 0) {
    const rows = remaining.map((file) => ({
      name: baseName(file.localPath),
      path: file.localPath,
      extension: extensionOf(file.localPath),
      size: 0,
      hasSidecar: file.hasSidecar,
    }));
    const result = await deps.platform.uploadFiles(rows, (deps.newCancelKey ?? (() => crypto.randomUUID()))(), scope);
    if (result.failed.length > 0) throw new ResolveTdrDatabaseFileIdsError("upload_failed", RESOLVE_MESSAGES.uploadFailed);
    for (const uploaded of result.uploaded) {
      resolved.set(uploaded.localPath, uploaded.fileId);
      newIds.push(uploaded.fileId);
    }
  }

  if (newIds.length > 0 && deps.platform.enqueueClassifyJob) {
    for (const id of newIds) await deps.platform.enqueueClassifyJob(id);
    await deps.platform.invokeJobOrchestrator?.();
    await waitForClassification(newIds, deps);
  }

  return files.map((file) => {
    const id = resolved.get(file.localPath);
    if (id === undefined) throw new ResolveTdrDatabaseFileIdsError("upload_failed", RESOLVE_MESSAGES.linkFailed);
    return id;
  });
}
