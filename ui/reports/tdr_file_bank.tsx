// The file bank of one comparison tab, under the tab's grant scope. A folder is added for review and
// counts as added only once the bank shows it, as its pending scan or as an entry.

import { createContext, useCallback, useContext, useMemo, type ReactNode } from "react";

import { useBackgroundProcessingContext } from "../file-bank/background_processing_context";
import { hasActiveWork, unavailablePaths } from "../file-bank/queries";
import type { FileBankPlatform } from "../file-bank/platform";
import type { FileBankState } from "../file-bank/state";
import { useFileBank, type UseFileBankOptions, type UseFileBankResult } from "../file-bank/use_file_bank";
import { isSameFolder } from "./tax_years";

export const FOLDER_NOT_ADDED = "The folder could not be added";

export interface TdrFileBank
  extends Pick<UseFileBankResult, "state" | "removeEntry" | "confirmScan" | "cancelScan" | "toggleSubfolders" | "retryEntry" | "cancelOutstanding" | "getLatestState"> {
  ready: boolean;
  scope: string;
  platform: FileBankPlatform;
  /** Scans the folder for review; fails when the bank shows it neither as pending scan nor as entry. */
  addFolder(path: string): Promise<void>;
  removeFolder(path: string): Promise<void>;
  hasProcessing(): boolean;
  findPathsNotReady(paths: readonly string[]): string[];
}

export function bankHolds(state: FileBankState, path: string): "pending" | "entry" | null {
  if (state.entries.some((entry) => isSameFolder(entry.localPath, path))) return "entry";
  if (state.pendingScan !== undefined && isSameFolder(state.pendingScan.localPath, path)) return "pending";
  return null;
}

const TdrFileBankContext = createContext<TdrFileBank | null>(null);

export function useTdrFileBank(): TdrFileBank {
  const bank = useContext(TdrFileBankContext);
  if (bank === null) throw new Error("useTdrFileBank must be used within TdrFileBankProvider");
  return bank;
}

export function TdrFileBankProvider({ scope, options, children }: { scope: string; options?: UseFileBankOptions; children: ReactNode }) {
  const { platform: shared, manager, ready } = useBackgroundProcessingContext();
  // Report files belong to no conversation: the bank links none.
  const platform = useMemo<FileBankPlatform>(() => {
    const { registerConversationFile: _link, unregisterConversationFiles: _unlink, ...rest } = shared;
    return rest;
  }, [shared]);
  const bank = useFileBank(platform, manager, scope, undefined, options);
  const { addPaths, removeEntry, getLatestState } = bank;

  const addFolder = useCallback(
    async (path: string) => {
      const release = manager.retainGrant(scope);
      try {
        await addPaths([path], { selectionKind: "folder" });
      } finally {
        release();
      }
      if (bankHolds(getLatestState(), path) === null) throw new Error(FOLDER_NOT_ADDED);
    },
    [addPaths, getLatestState, manager, scope],
  );
  const removeFolder = useCallback(async (path: string) => {
    const entry = getLatestState().entries.find((candidate) => isSameFolder(candidate.localPath, path));
    if (entry !== undefined) await removeEntry(entry.localPath);
  }, [getLatestState, removeEntry]);

  const value = useMemo<TdrFileBank>(
    () => ({
      ready,
      scope,
      platform,
      state: bank.state,
      getLatestState,
      addFolder,
      removeFolder,
      removeEntry,
      confirmScan: bank.confirmScan,
      cancelScan: bank.cancelScan,
      toggleSubfolders: bank.toggleSubfolders,
      retryEntry: bank.retryEntry,
      cancelOutstanding: bank.cancelOutstanding,
      hasProcessing: () => hasActiveWork(getLatestState().entries),
      findPathsNotReady: (paths) => unavailablePaths(paths, getLatestState()),
    }),
    [ready, scope, platform, bank, getLatestState, addFolder, removeFolder, removeEntry],
  );
  return <TdrFileBankContext.Provider value={value}>{children}</TdrFileBankContext.Provider>;
}
