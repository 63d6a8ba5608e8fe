// The roads a file the backend holds takes to be usable, cheapest first: rehydrated from a current local
// sidecar, ingested as plain text on the native side, or classified by the backend's processing. Only a
// file still processing in the bank is sent on; one that left it meanwhile is not.

import type { UploadResult } from "../bridge";
import type { Tally } from "./attach_counts";
import { enqueueClassifyJobs } from "./batch_operations";
import { mapBounded } from "./bounded";
import type { FileRef, FlowContext } from "./flow_context";
import { FAILURE_TEXTS, messageOr } from "./flow_failures";
import { isSidecarCurrent } from "./queries";
import type { FileBankAction } from "./state";

export const SIMPLE_TEXT_EXTENSIONS: ReadonlySet<string> = new Set(["txt", "md", "csv", "tsv"]);

export function isSimpleTextPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && SIMPLE_TEXT_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

/** Rehydrations and text ingests of one flow run at the same time. */
const NATIVE_CALLS_IN_FLIGHT = 4;

export type LocalProcessing = "rehydrate" | "ingest";

export interface UploadedFile extends FileRef {
  /** The cheaper processing the file qualifies for, if any. */
  cheaper: LocalProcessing | undefined;
}

/** The cheaper processing an uploaded row qualifies for: its current local sidecar, or its plain text. */
export function cheaperProcessingOf(row: UploadResult["uploaded"][number]): LocalProcessing | undefined {
  if (isSidecarCurrent(row.hasSidecar, row.sidecarClassification, row.sidecarSchemaVersion)) return "rehydrate";
  return isSimpleTextPath(row.localPath) ? "ingest" : undefined;
}

/**
 * Rehydrates or ingests each file still processing in the bank, a few at a time; a file done counts as
 * accessible, a failed one is handed to `failed` with its error.
 */
export async function processLocally<F extends FileRef>(
  ctx: FlowContext,
  files: readonly F[],
  how: (file: F) => LocalProcessing,
  tally: Tally,
  failed: (file: F, error: unknown) => void,
): Promise<void> {
  await mapBounded(files, NATIVE_CALLS_IN_FLIGHT, async (file) => {
    const { path, fileId } = file;
    if (!ctx.stillProcessing(fileId)) return;
    ctx.dispatch({ type: "FILE_REHYDRATING", fileId });
    try {
      if (how(file) === "rehydrate") await ctx.service.rehydrateFile(fileId, path, ctx.scope);
      else await ctx.service.ingestSimpleTextFile(fileId, path, ctx.scope);
      ctx.dispatch({ type: "FILE_REHYDRATED", fileId });
      tally.accessible();
    } catch (error) {
      failed(file, error);
    }
  });
}

/**
 * Queues the classification of the files still in the bank and registers the queued ones with the
 * manager; a file that could not be queued fails with the action `failure` gives for it.
 */
async function classifyHeld<F extends FileRef>(ctx: FlowContext, files: readonly F[], failure: (file: F) => FileBankAction, tally: Tally) {
  const held = files.filter(({ fileId }) => ctx.stillProcessing(fileId));
  if (held.length === 0) return;
  let failures: Map<string, unknown>;
  try {
    failures = await enqueueClassifyJobs(ctx.service, held.map(({ fileId }) => fileId));
  } catch (error) {
    failures = new Map(held.map(({ fileId }) => [fileId, error]));
  }
  for (const error of failures.values()) console.warn("[file-bank] enqueueClassifyJob failed", error);
  ctx.manager.registerJobs(
    held.filter(({ fileId }) => !failures.has(fileId)),
    ctx.scope,
  );
  for (const file of held) {
    if (failures.has(file.fileId)) {
      ctx.dispatch(failure(file));
      tally.unavailable();
    } else tally.processing();
  }
}

/**
 * Routes uploaded files to the cheapest processing: a current local sidecar is rehydrated, plain text
 * ingested, the rest classified (and a failed rehydration or ingest too).
 */
export async function routeUploaded(ctx: FlowContext, files: readonly UploadedFile[], tally: Tally): Promise<void> {
  const plain: FileRef[] = [];
  const cheaper: UploadedFile[] = [];
  for (const file of files) {
    if (file.cheaper !== undefined && ctx.scope === undefined) {
      console.warn("[file-bank] No conversation grant; cannot rehydrate, falling back to classify");
      plain.push(file);
    } else if (file.cheaper !== undefined) cheaper.push(file);
    else plain.push(file);
  }
  const classified = classifyHeld(ctx, plain, ({ path }) => ({ type: "FILE_UPLOAD_FAILED", localPath: path, error: FAILURE_TEXTS.unableToClassify }), tally);
  const fallbacks: Array<FileRef & { error: unknown; what: string }> = [];
  await processLocally(
    ctx,
    cheaper,
    (file) => file.cheaper!,
    tally,
    ({ path, fileId, cheaper: how }, error) => {
      const what = how === "rehydrate" ? FAILURE_TEXTS.rehydration : FAILURE_TEXTS.simpleText;
      const logWhat = how === "rehydrate" ? "Rehydrate failed" : FAILURE_TEXTS.simpleText;
      console.warn(`[file-bank] ${logWhat}; falling back to normal processing`, error);
      fallbacks.push({ path, fileId, error, what });
    },
  );
  await classified;
  await classifyHeld(
    ctx,
    fallbacks,
    ({ path, error, what }) => ({ type: "FILE_REHYDRATE_FAILED", localPath: path, error: messageOr(error, what) + FAILURE_TEXTS.fallbackFailed }),
    tally,
  );
}
