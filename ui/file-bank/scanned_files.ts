// One entry's scanned files on their way into the bank: those the backend already holds are reconnected,
// the rest uploaded. Only files the entry holds and that wait for processing are taken; a file held by
// another entry stays there.

import { Tally, type AttachCounts } from "./attach_counts";
import type { FlowContext } from "./flow_context";
import { settleHeld } from "./held_files";
import type { ScanRow } from "./state";
import type { Uploads } from "./upload_flow";

export interface ScannedFiles {
  localPath: string;
  includedFiles: readonly ScanRow[];
}

export type ProcessScannedFiles = (scanned: ScannedFiles) => Promise<AttachCounts>;

export function scannedFilesFlow(ctx: FlowContext, uploads: Uploads): ProcessScannedFiles {
  return async ({ localPath, includedFiles }) => {
    const tally = new Tally();
    const entry = ctx.getState().entries.find((candidate) => candidate.localPath === localPath);
    const waiting = new Set(entry?.files.filter((file) => file.status === "pending").map((file) => file.localPath) ?? []);
    const rows = new Map<string, ScanRow>();
    for (const row of includedFiles) if (waiting.has(row.path) && !rows.has(row.path)) rows.set(row.path, row);
    if (rows.size === 0) return tally.counts();

    const unsettled = await settleHeld(ctx, rows, tally);
    if (unsettled === undefined) {
      const failed = new Tally();
      for (let i = 0; i < rows.size; i += 1) failed.unavailable();
      return failed.counts();
    }
    if (unsettled.size > 0) {
      await uploads.upload(
        localPath,
        [...unsettled].map((path) => rows.get(path)!),
        tally,
      );
    }
    return tally.counts();
  };
}
