// Recognising what the backend already holds of a scan's files, before anything is uploaded: by source
// path, by work the manager follows, by content. A recognised file is reconnected in the state it has in
// the backend and linked to the conversation; one found by content and current in the local sidecar
// store is rehydrated from it.

import type { Tally } from "./attach_counts";
import { jobStatesOf } from "./batch_operations";
import type { FileRef, FlowContext } from "./flow_context";
import { FAILURE_TEXTS, messageOr } from "./flow_failures";
import { processLocally } from "./processing_routes";
import type { ScanRow } from "./state";

const ACCEPTED_FILE_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

/** The form of a backend file id; a lookup's answer that is not one is not taken. */
export function isAcceptedFileId(value: unknown): value is string {
  return typeof value === "string" && ACCEPTED_FILE_ID.test(value);
}

type FoundStatus = { status: "processing" } | { status: "failed"; error: string } | { status: "completed" };

async function foundStatusesOf(ctx: FlowContext, fileIds: readonly string[]): Promise<Map<string, FoundStatus>> {
  const states = await jobStatesOf(ctx.service, fileIds);
  const found = new Map<string, FoundStatus>();
  for (const fileId of fileIds) {
    const state = states.get(fileId);
    if (state?.active === true) found.set(fileId, { status: "processing" });
    else if (state?.failed === true) found.set(fileId, { status: "failed", error: FAILURE_TEXTS.processing });
    else found.set(fileId, { status: "completed" });
  }
  return found;
}

/** Reconnects files the backend already holds; answers the paths it settled. */
async function reconnect(
  ctx: FlowContext,
  matches: ReadonlyMap<string, string>,
  rows: ReadonlyMap<string, ScanRow>,
  allowRehydration: boolean,
  tally: Tally,
): Promise<Set<string>> {
  const { dispatch } = ctx;
  const found = await foundStatusesOf(ctx, [...matches.values()]);
  const settled = new Set<string>();
  const toLink: string[] = [];
  const processing: FileRef[] = [];
  const rehydrations: FileRef[] = [];
  for (const [path, fileId] of matches) {
    settled.add(path);
    const result = found.get(fileId) ?? { status: "completed" };
    if (allowRehydration && result.status === "completed" && rows.get(path)?.hasSidecar === true && ctx.scope !== undefined) {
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
    await ctx.linkAll(rehydrations.map(({ fileId }) => fileId));
    await processLocally(
      ctx,
      rehydrations,
      () => "rehydrate",
      tally,
      ({ path }, error) => {
        dispatch({ type: "FILE_REHYDRATE_FAILED", localPath: path, error: messageOr(error, FAILURE_TEXTS.rehydration) });
        tally.unavailable();
      },
    );
  }
  await ctx.linkAll(toLink);
  ctx.followProcessing(processing);
  return settled;
}

/**
 * Settles the scan's rows the backend holds and answers the paths still to upload, in the rows' order.
 * When the lookup by path fails, every row fails with its message and nothing is answered.
 */
export async function settleHeld(ctx: FlowContext, rows: ReadonlyMap<string, ScanRow>, tally: Tally): Promise<Set<string> | undefined> {
  const { service, manager, scope, dispatch } = ctx;
  const unsettled = new Set(rows.keys());
  const settle = (paths: Iterable<string>) => {
    for (const path of paths) unsettled.delete(path);
  };

  // 1. By source path.
  try {
    const byPath = await service.findExistingFiles([...rows.keys()]);
    const matches = new Map([...byPath].filter(([path]) => rows.has(path)));
    settle(await reconnect(ctx, matches, rows, false, tally));
  } catch (error) {
    const text = messageOr(error, FAILURE_TEXTS.lookup);
    for (const path of rows.keys()) {
      dispatch({ type: "FILE_UPLOAD_FAILED", localPath: path, error: text });
    }
    return undefined;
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
  await ctx.linkAll(followed);

  // 3. By content.
  if (unsettled.size > 0) {
    try {
      const byContent = await service.findExistingFilesByContent([...unsettled], scope);
      const kept = new Map([...byContent].filter(([path, fileId]) => unsettled.has(path) && isAcceptedFileId(fileId)));
      if (kept.size > 0) {
        settle(await reconnect(ctx, kept, rows, true, tally));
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
  return unsettled;
}
