// The file bank's flows: adding files and folders, recognising what the backend already holds, uploading
// the rest and routing each upload to the cheapest processing, retrying, removing and cancelling. Each
// job has its module; this one joins them over the state they share. Every failure of one file ends in
// that file's failed state; no flow fails as a whole.

import type { AttachCounts } from "./attach_counts";
import { createEntryFlows, type EntryFlows } from "./entry_flows";
import { createFlowContext, type FileBankFlowDeps } from "./flow_context";
import { createScanFlows, type ScanFlows } from "./scan_flows";
import { scannedFilesFlow, type ScannedFiles } from "./scanned_files";
import type { PathUpdate } from "./state";
import { createUploads } from "./upload_flow";

export interface FileBankFlows extends ScanFlows, EntryFlows {
  updateFilePaths(pathUpdates: readonly PathUpdate[]): void;
  processScannedFiles(scanned: ScannedFiles): Promise<AttachCounts>;
}

export function createFileBankFlows(deps: FileBankFlowDeps): FileBankFlows {
  const ctx = createFlowContext(deps);
  const uploads = createUploads(ctx, deps.newCancelKey ?? (() => crypto.randomUUID()));
  const processScannedFiles = scannedFilesFlow(ctx, uploads);
  return {
    ...createScanFlows(ctx, processScannedFiles),
    ...createEntryFlows(ctx, uploads, processScannedFiles),
    updateFilePaths: (pathUpdates) => {
      if (pathUpdates.length > 0) ctx.dispatch({ type: "FILE_PATHS_UPDATED", pathUpdates });
    },
    processScannedFiles,
  };
}
