// Uploading what the backend did not hold: one upload per entry under a cancel key of its own. Its rows
// are taken a part at a time, so that a file removed or a cancel made while it ran is seen; each fresh
// file goes on to its processing, each server-side duplicate to the state of its earlier upload.

import type { UploadResult } from "../bridge";
import type { Tally } from "./attach_counts";
import { jobStatesOf } from "./batch_operations";
import type { FileRef, FlowContext } from "./flow_context";
import { FAILURE_TEXTS, messageOr } from "./flow_failures";
import { inBatches } from "./in_list";
import type { JobStates } from "./platform";
import { cheaperProcessingOf, routeUploaded, type UploadedFile } from "./processing_routes";
import type { ScanRow } from "./state";

/** Uploaded rows marked and linked together. */
const ROWS_PER_PART = 250;

type UploadedRow = UploadResult["uploaded"][number];

export interface Uploads {
  /** Uploads an entry's rows and sends each uploaded file on to its processing. */
  upload(entryPath: string, rows: readonly ScanRow[], tally: Tally): Promise<void>;
  /** Cancels the upload under the key: what it still answers is dropped and unlinked. */
  cancel(key: string): Promise<void>;
  /** Drops one file from the upload under the key, which goes on for the others; none runs: nothing. */
  dropFile(key: string, path: string): void;
}

/** Server-side duplicates: still processing in the backend, or done under their earlier upload. */
async function settleDuplicates(ctx: FlowContext, rows: readonly UploadedRow[], tally: Tally) {
  const { manager, scope, dispatch } = ctx;
  if (rows.length === 0) return;
  let states: Map<string, JobStates> | undefined;
  try {
    states = await jobStatesOf(ctx.service, rows.map((row) => row.fileId));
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
  ctx.triggerOrchestrator();
  manager.registerJobs(processing, scope);
  for (const { fileId } of processing) ctx.fetcher.fetchSidecar(fileId, manager.finishFile, scope === undefined ? {} : { conversationId: scope });
}

export function createUploads(ctx: FlowContext, newCancelKey: () => string): Uploads {
  const { service, scope, dispatch } = ctx;
  const cancelledKeys = new Set<string>();
  const removedDuringUpload = new Map<string, Set<string>>();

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
        await ctx.unlink(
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
          await ctx.unlink(
            parts.slice(index).flat().map((row) => row.fileId),
            "[file-bank] post-cancel unregisterConversationFiles failed:",
          );
          break;
        }
        const part = parts[index]!;
        await ctx.unlink(
          part.filter((row) => removed.has(row.localPath)).map((row) => row.fileId),
          "[file-bank] post-removeEntry unregisterConversationFiles failed:",
        );
        const kept = part.filter((row) => !removed.has(row.localPath));
        const duplicates = kept.filter((row) => row.isDuplicate && row.canonicalFilename);
        const fresh = kept.filter((row) => !(row.isDuplicate && row.canonicalFilename));
        if (fresh.length > 0) dispatch({ type: "FILES_UPLOADED", uploads: fresh.map((row) => ({ localPath: row.localPath, fileId: row.fileId })) });
        await ctx.linkAll(kept.map((row) => row.fileId));
        await settleDuplicates(ctx, duplicates, tally);
        for (const row of fresh) uploaded.push({ path: row.localPath, fileId: row.fileId, cheaper: cheaperProcessingOf(row) });
      }
      await routeUploaded(ctx, uploaded, tally);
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

  const cancel = async (key: string) => {
    cancelledKeys.add(key);
    try {
      await service.cancelUpload?.(key);
    } catch {
      // The upload's own answer still arrives and is dropped.
    }
  };

  return {
    upload,
    cancel,
    dropFile: (key, path) => void removedDuringUpload.get(key)?.add(path),
  };
}
