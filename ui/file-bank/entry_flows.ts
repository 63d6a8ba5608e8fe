// What the user does to files already in the bank: retrying a failed one, removing a file or an entry
// (while it uploads too), cancelling every unfinished file at once. A file removed from the bank is
// unlinked from the conversation.

import { parentFolder } from "../base/paths";
import type { FlowContext } from "./flow_context";
import { FAILURE_TEXTS, messageOr } from "./flow_failures";
import { findFile, isFileInFlight } from "./queries";
import type { ProcessScannedFiles } from "./scanned_files";
import type { FileBankEntry, FileBankFile, FileBankState } from "./state";
import type { Uploads } from "./upload_flow";

export interface EntryFlows {
  retryEntry(path: string): Promise<void>;
  removeEntry(path: string): Promise<void>;
  cancelOutstanding(): Promise<void>;
}

function findEntryOf(state: FileBankState, path: string): FileBankEntry | undefined {
  return (
    state.entries.find((entry) => entry.localPath === path) ??
    state.entries.find((entry) => entry.files.some((file) => file.localPath === path))
  );
}

const fileIdOf = (file: FileBankFile): string | undefined => ("fileId" in file ? file.fileId : undefined);

export function createEntryFlows(ctx: FlowContext, uploads: Uploads, processScannedFiles: ProcessScannedFiles): EntryFlows {
  const { service, manager, scope, dispatch, getState } = ctx;

  const retryEntry = (path: string) =>
    ctx.holdingGrant(async () => {
      const file = findFile(getState(), path);
      if (file === undefined || file.status !== "failed") return;
      const fileId = file.fileId;
      dispatch({ type: "RETRY_ENTRY", localPath: path });
      if (fileId !== undefined) {
        try {
          await service.enqueueClassifyJob(fileId);
          manager.registerJob(path, fileId, scope);
          dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId, status: "processing" });
          await ctx.linkAll([fileId]);
        } catch (error) {
          dispatch({ type: "FILE_RECONNECTED", localPath: path, fileId, status: "failed", error: messageOr(error, FAILURE_TEXTS.enqueue) });
        }
        return;
      }
      let scan;
      try {
        scan = await service.scanDirectory(parentFolder(path), false, scope);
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

  const removeEntry = async (path: string) => {
    const entry = findEntryOf(getState(), path);
    if (entry === undefined) return;
    const wholeEntry = entry.localPath === path;
    const removedFiles = wholeEntry ? entry.files : entry.files.filter((file) => file.localPath === path);
    const uploading = entry.files.filter((file) => file.status === "uploading");
    const key = entry.uploadCancelKey;
    if (key !== undefined && uploading.length > 0) {
      const onlyUploading = uploading.length === 1 && uploading[0]!.localPath === path;
      if (wholeEntry || onlyUploading) await uploads.cancel(key);
      else if (uploading.some((file) => file.localPath === path)) uploads.dropFile(key, path);
    }
    const fileIds = removedFiles.map(fileIdOf).filter((id): id is string => id !== undefined);
    await ctx.unlink(fileIds, "[file-bank] unregisterConversationFiles failed:");
    dispatch({ type: "REMOVE_ENTRY", localPath: path });
  };

  const cancelOutstanding = async () => {
    const keys = new Set<string>();
    const fileIds = new Set<string>();
    const paths: string[] = [];
    for (const entry of getState().entries) {
      const flying = entry.files.filter(isFileInFlight);
      if (flying.length === 0) continue;
      if (entry.uploadCancelKey !== undefined && flying.some((file) => file.status === "uploading")) keys.add(entry.uploadCancelKey);
      for (const file of flying) if (file.status === "processing") fileIds.add(file.fileId);
      if (flying.length === entry.files.length) paths.push(entry.localPath);
      else paths.push(...flying.map((file) => file.localPath));
    }
    if (paths.length === 0) return;
    await Promise.all([...keys].map((key) => uploads.cancel(key)));
    await ctx.unlink([...fileIds], "[file-bank] unregisterConversationFiles (cancelOutstanding) failed:");
    for (const path of paths) dispatch({ type: "REMOVE_ENTRY", localPath: path });
  };

  return { retryEntry, removeEntry, cancelOutstanding };
}
