// Picking, replacing, clearing and restoring the two folders of a comparison tab, with the year checks
// that keep the prior year before the current one. A slot's folder is written only once the bank shows
// the picked folder, so a failed pick leaves the slot as it was.

import { useCallback, useEffect, useRef } from "react";

import { grantFileBankPaths } from "../bridge";
import { defaultComparisonState, otherSlot, slotFolder, slotYear, withSlot } from "./comparison_state";
import { bankHolds, type TdrFileBank } from "./tdr_file_bank";
import { checkPickedYear, checkYearPair, folderTaxYear, isSameFolder, normaliseFolderPath, yearIssueTextKey, type SlotKind, type YearIssue } from "./tax_years";
import type { ComparisonStateHandle } from "./use_comparison_state";

interface RememberedPick {
  kind: SlotKind;
  path: string;
  year: number;
  previous?: { path: string; year: number };
  applied: boolean;
}

export type PickNotice = "errors.sameFolder" | "errors.folderRestoreFailed" | ReturnType<typeof yearIssueTextKey>;

export interface FolderPickDeps {
  tabId: string;
  comparison: ComparisonStateHandle;
  bank: TdrFileBank;
  resetReportState(): void;
  notify(notice: PickNotice): void;
  /** The folder grant dialog; the bridge's by default. */
  pickFolderPath?: (scope: string) => Promise<string[]>;
}

export interface FolderPickController {
  pickFolder(kind: SlotKind): Promise<void>;
  clearFolder(kind: SlotKind): Promise<void>;
  handleConfirmFolderScan(): Promise<void>;
  handleCancelFolderScan(): void;
  clearPendingFolderPick(): void;
  startOver(): Promise<void>;
}

const issueNotice = (issue: YearIssue): PickNotice => yearIssueTextKey(issue);

export function useTdrFolderPick({ tabId, comparison, bank, resetReportState, notify, pickFolderPath }: FolderPickDeps): FolderPickController {
  const pick = useRef<RememberedPick | null>(null);
  const restoredKey = useRef<string | null>(null);
  const checkedKey = useRef<string | null>(null);
  const restoring = useRef(false);
  const latest = useRef({ bank, resetReportState, notify, comparison });
  latest.current = { bank, resetReportState, notify, comparison };

  const clearPendingFolderPick = useCallback(() => {
    pick.current = null;
  }, []);

  const pickFolder = useCallback(
    async (kind: SlotKind) => {
      const { bank, comparison, notify } = latest.current;
      let paths: string[];
      try {
        paths = await (pickFolderPath ?? ((scope: string) => grantFileBankPaths(scope, "folder")))(bank.scope);
      } catch (error) {
        console.warn("[use-tdr-folder-pick] folder grant dialog failed", error);
        return;
      }
      const chosen = paths[0];
      if (chosen === undefined) return;
      const path = normaliseFolderPath(chosen);
      const state = comparison.latest();
      const other = slotFolder(state, otherSlot(kind));
      if (isSameFolder(other, path)) {
        notify("errors.sameFolder");
        return;
      }
      const year = folderTaxYear(path, slotYear(state, kind));
      if (other !== null) {
        const issue = checkPickedYear(kind, year, slotYear(state, otherSlot(kind)));
        if (issue !== null) {
          notify(issueNotice(issue));
          return;
        }
      }
      const previousPath = slotFolder(state, kind);
      const remembered: RememberedPick = {
        kind,
        path,
        year,
        applied: false,
        ...(previousPath !== null ? { previous: { path: previousPath, year: slotYear(state, kind) } } : {}),
      };
      pick.current = remembered;
      if (previousPath !== null) await bank.removeFolder(previousPath);
      try {
        await bank.addFolder(path);
      } catch (error) {
        if (pick.current === remembered) pick.current = null;
        console.warn("[use-tdr-folder-pick] addFolder failed", error);
        if (remembered.previous === undefined) return;
        try {
          await bank.addFolder(remembered.previous.path);
          if (bank.getLatestState().pendingScan !== undefined) await bank.confirmScan();
        } catch (restoreError) {
          console.warn("[use-tdr-folder-pick] restore replaced folder failed", restoreError);
        }
      }
    },
    [pickFolderPath],
  );

  // The pick takes its slot once the bank shows the picked folder.
  useEffect(() => {
    const current = pick.current;
    if (current === null) return;
    const held = bankHolds(bank.state, current.path);
    if (held === null) return;
    if (!current.applied) {
      current.applied = true;
      comparison.update((state) => withSlot(state, current.kind, current.path, current.year));
      resetReportState();
    }
    if (held === "entry") pick.current = null;
  }, [bank.state, comparison, resetReportState]);

  const handleConfirmFolderScan = useCallback(async () => {
    await latest.current.bank.confirmScan();
  }, []);

  const handleCancelFolderScan = useCallback(() => {
    const { bank, comparison } = latest.current;
    const current = pick.current;
    if (current !== null && bankHolds(bank.getLatestState(), current.path) === "entry") {
      pick.current = null;
      return;
    }
    pick.current = null;
    const pendingPath = bank.getLatestState().pendingScan?.localPath;
    bank.cancelScan();
    if (current === null) {
      if (pendingPath === undefined) return;
      comparison.update((state) => {
        let next = state;
        for (const kind of ["prior", "current"] as const) if (isSameFolder(slotFolder(next, kind), pendingPath)) next = withSlot(next, kind, null);
        return next;
      });
      return;
    }
    comparison.update((state) => {
      if (!isSameFolder(slotFolder(state, current.kind), current.path)) return state;
      return current.previous !== undefined
        ? withSlot(state, current.kind, current.previous.path, current.previous.year)
        : withSlot(state, current.kind, null);
    });
  }, []);

  const clearFolder = useCallback(async (kind: SlotKind) => {
    const { bank, comparison, resetReportState } = latest.current;
    if (pick.current?.kind === kind) pick.current = null;
    const folder = slotFolder(comparison.latest(), kind);
    if (folder !== null) await bank.removeFolder(folder);
    resetReportState();
    comparison.update((state) => withSlot(state, kind, null));
  }, []);

  const startOver = useCallback(async () => {
    const { bank, comparison, resetReportState } = latest.current;
    pick.current = null;
    await bank.cancelOutstanding();
    const state = comparison.latest();
    for (const kind of ["prior", "current"] as const) {
      const folder = slotFolder(state, kind);
      if (folder !== null) await bank.removeFolder(folder);
    }
    comparison.update(() => defaultComparisonState());
    resetReportState();
  }, []);

  const { priorYearFolderPath: prior, currentYearFolderPath: current } = comparison.state;
  const folderSetKey = `${tabId}\u0000${prior ?? ""}\u0000${current ?? ""}`;

  // The restored mark holds for one set of chosen folders only.
  useEffect(() => {
    if (restoredKey.current !== folderSetKey) restoredKey.current = null;
  }, [folderSetKey]);

  // A saved pair whose years are out of order is cleared entirely.
  useEffect(() => {
    if (!bank.ready || prior === null || current === null || checkedKey.current === folderSetKey) return;
    checkedKey.current = folderSetKey;
    const state = comparison.latest();
    const issue = checkYearPair(folderTaxYear(prior, state.priorYearLabel), folderTaxYear(current, state.currentYearLabel));
    if (issue === null) return;
    notify(issueNotice(issue));
    pick.current = null;
    void (async () => {
      await bank.removeFolder(prior);
      await bank.removeFolder(current);
    })();
    resetReportState();
    comparison.update((s) => withSlot(withSlot(s, "prior", null), "current", null));
    restoredKey.current = folderSetKey;
  }, [bank, prior, current, folderSetKey, comparison, notify, resetReportState]);

  // The chosen folders go back into the tab's fresh bank, without a review.
  useEffect(() => {
    if (!bank.ready || bank.state.pendingScan !== undefined || restoring.current || restoredKey.current === folderSetKey) return;
    restoring.current = true;
    void (async () => {
      try {
        for (const folder of [prior, current]) {
          if (folder === null || bankHolds(bank.getLatestState(), folder) === "entry") continue;
          try {
            await bank.addFolder(folder);
            if (bank.getLatestState().pendingScan !== undefined && pick.current === null) await bank.confirmScan();
          } catch (error) {
            console.warn("[use-tdr-folder-pick] restore folder failed", error);
            latest.current.resetReportState();
            latest.current.comparison.update((state) => {
              let next = state;
              for (const kind of ["prior", "current"] as const) if (isSameFolder(slotFolder(next, kind), folder)) next = withSlot(next, kind, null);
              return next;
            });
            latest.current.notify("errors.folderRestoreFailed");
          }
        }
      } finally {
        restoredKey.current = folderSetKey;
        restoring.current = false;
      }
    })();
  }, [bank, prior, current, folderSetKey]);

  return { pickFolder, clearFolder, handleConfirmFolderScan, handleCancelFolderScan, clearPendingFolderPick, startOver };
}
