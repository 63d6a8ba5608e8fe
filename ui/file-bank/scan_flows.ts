// Adding picked files and folders. Picked files are scanned and taken at once; a picked folder is scanned
// and shown for review first, with or without its subfolders, and nothing of it is uploaded before the
// review is confirmed.

import { NO_FILES_ATTACHED, Tally, type AttachCounts } from "./attach_counts";
import type { FlowContext } from "./flow_context";
import type { ProcessScannedFiles } from "./scanned_files";

export interface ScanFlows {
  addPaths(paths: readonly string[], options: { selectionKind: "files" | "folder" }): Promise<AttachCounts>;
  confirmScan(): Promise<AttachCounts>;
  cancelScan(): void;
  toggleSubfolders(include: boolean): Promise<void>;
}

export function createScanFlows(ctx: FlowContext, processScannedFiles: ProcessScannedFiles): ScanFlows {
  const { service, scope, dispatch, getState, holdingGrant } = ctx;

  const addPaths: ScanFlows["addPaths"] = (paths, { selectionKind }) =>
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

  return {
    addPaths,
    confirmScan,
    cancelScan: () => dispatch({ type: "CLEAR_PENDING_SCAN" }),
    toggleSubfolders,
  };
}
