// After files moved: the organize file bank's paths, the file bank stored in every open plan tab, and the
// backend's source paths of the files that moved.

import { backend } from "../../app/backend/client";
import { rewritePath, rewriteStoredFileBank } from "../../file-bank/path_rewrite";
import type { FileBankState, PathUpdate, StoredFileBank } from "../../file-bank/state";
import type { OrganizeTabStore } from "./organize_tabs";

export type SourcePathWriter = (fileId: string, sourcePath: string) => Promise<void>;

export const backendSourcePathWriter: SourcePathWriter = async (fileId, sourcePath) => {
  const { error } = await backend().from("files").update({ source_path: sourcePath }).eq("id", fileId);
  if (error) throw new Error(error.message);
};

/** The files of a bank whose path an update moves, with their new paths. */
export function movedFileIds(state: Pick<FileBankState, "entries"> | StoredFileBank, updates: readonly PathUpdate[]): Map<string, string> {
  const moved = new Map<string, string>();
  for (const entry of state.entries) {
    for (const file of entry.files) {
      const fileId = "fileId" in file ? file.fileId : undefined;
      if (fileId === undefined) continue;
      const next = rewritePath(file.localPath, updates);
      if (next !== file.localPath) moved.set(fileId, next);
    }
  }
  return moved;
}

export interface OrganizeReconcileTargets {
  bank: { state: FileBankState; updateFilePaths(updates: readonly PathUpdate[]): void };
  tabs: OrganizeTabStore;
  writeSourcePath?: SourcePathWriter;
}

export function reconcileOrganizePaths(targets: OrganizeReconcileTargets, updates: readonly PathUpdate[]): void {
  if (updates.length === 0) return;
  const write = targets.writeSourcePath ?? backendSourcePathWriter;
  const moved = movedFileIds(targets.bank.state, updates);
  if (moved.size > 0) targets.bank.updateFilePaths(updates);
  for (const tab of targets.tabs.getSnapshot().tabs) {
    const payload = targets.tabs.loadPayload(tab.id);
    if (payload?.fileBankState === undefined) continue;
    for (const [fileId, path] of movedFileIds(payload.fileBankState, updates)) moved.set(fileId, path);
    targets.tabs.savePayload(tab.id, { ...payload, fileBankState: rewriteStoredFileBank(payload.fileBankState, updates) });
  }
  for (const [fileId, path] of moved) {
    write(fileId, path).catch((error: unknown) => console.warn("[organize] updating a file's source path failed", error));
  }
}
