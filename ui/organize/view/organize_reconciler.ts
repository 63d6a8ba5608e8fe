// After files moved: the paths of a shown file bank (the organize view's, a chat's), the file bank stored
// in every open plan tab, and the backend's source paths of the files that moved. The tabs' banks are
// stored state: they take each list as it is delivered, whether or not the view is mounted.

import { backend } from "../../core/backend/client";
import { rewritePath, rewriteStoredFileBank } from "../../file-bank/path_rewrite";
import type { FileBankState, PathUpdate, StoredFileBank } from "../../file-bank/state";
import type { OrganizeExecutionStore } from "../execution";
import type { OrganizeTabStore } from "./organize_tabs";

export type SourcePathWriter = (fileId: string, sourcePath: string) => Promise<void>;

/** Sets a file's source path in the backend; a refused update rejects with the backend's message. */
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

/** Writes each moved file's source path without waiting for the backend; a failed write is logged. */
export function writeSourcePaths(moved: ReadonlyMap<string, string>, write: SourcePathWriter): void {
  for (const [fileId, path] of moved) {
    write(fileId, path).catch((error: unknown) => console.warn("[organize] updating a file's source path failed", error));
  }
}

/** A file bank a view shows, which moves its own paths. */
export interface ShownFileBank {
  state: FileBankState;
  updateFilePaths(updates: readonly PathUpdate[]): void;
}

/** A shown file bank: its paths, then its files' source paths. */
export function reconcileFileBank(bank: ShownFileBank, updates: readonly PathUpdate[], write: SourcePathWriter = backendSourcePathWriter): void {
  if (updates.length === 0) return;
  const moved = movedFileIds(bank.state, updates);
  if (moved.size === 0) return;
  bank.updateFilePaths(updates);
  writeSourcePaths(moved, write);
}

/** The key under which a plan tab's stored bank counts as having taken a list. */
export const planTabBankKey = (tabId: string) => `organize-tab:${tabId}`;

/**
 * The bank stored in every open plan tab, shown or not: its paths, then its files' source paths. Answers
 * the tabs whose bank took the list.
 */
export function reconcileStoredPlanTabs(tabs: OrganizeTabStore, updates: readonly PathUpdate[], write: SourcePathWriter = backendSourcePathWriter): string[] {
  const took: string[] = [];
  if (updates.length === 0) return took;
  const moved = new Map<string, string>();
  for (const tab of tabs.getSnapshot().tabs) {
    const payload = tabs.loadPayload(tab.id);
    if (payload?.fileBankState === undefined) continue;
    took.push(planTabBankKey(tab.id));
    const next = rewriteStoredFileBank(payload.fileBankState, updates);
    if (next === payload.fileBankState) continue;
    for (const [fileId, path] of movedFileIds(payload.fileBankState, updates)) moved.set(fileId, path);
    tabs.savePayload(tab.id, { ...payload, fileBankState: next });
  }
  writeSourcePaths(moved, write);
  return took;
}

const installedTabs = new WeakMap<OrganizeExecutionStore, WeakSet<OrganizeTabStore>>();

/** Once per store and tab store: the plan tabs take every list of moved paths as it is delivered. */
export function installStoredPlanTabReconciler(store: OrganizeExecutionStore, tabs: OrganizeTabStore, write: SourcePathWriter = backendSourcePathWriter): void {
  const seen = installedTabs.get(store) ?? new WeakSet<OrganizeTabStore>();
  installedTabs.set(store, seen);
  if (seen.has(tabs)) return;
  seen.add(tabs);
  store.registerStoredStateReconciler({ reconcile: (updates) => reconcileStoredPlanTabs(tabs, updates, write) });
}
