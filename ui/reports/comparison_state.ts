// What one Compare Tax Years tab keeps: its two folders, their tax years and its last report or failure.
// The tabs live in one store for the page's lifetime; a tab's label follows its saved state.

import { createTabStore, type TabStore } from "../core/tabs/tab_store";
import type { TdrReport } from "./report_response";
import { defaultYears, isSameFolder, normaliseFolderPath, yearPairLabel, type SlotKind } from "./tax_years";

export const MAX_TDR_TABS = 100;

export interface TdrReportCache {
  phase: "report" | "error";
  report: TdrReport | null;
  errorMessage: string | null;
  priorYearFolderPath: string;
  currentYearFolderPath: string;
}

export interface TdrComparisonState {
  priorYearFolderPath: string | null;
  currentYearFolderPath: string | null;
  priorYearLabel: number;
  currentYearLabel: number;
  reportCache?: TdrReportCache;
}

export interface TdrTab {
  id: string;
  createdAt: number;
  label: string;
}

export function defaultComparisonState(now: Date = new Date()): TdrComparisonState {
  const years = defaultYears(now);
  return { priorYearFolderPath: null, currentYearFolderPath: null, priorYearLabel: years.prior, currentYearLabel: years.current };
}

export const folderKey = (kind: SlotKind) => (kind === "prior" ? "priorYearFolderPath" : "currentYearFolderPath");
export const yearKey = (kind: SlotKind) => (kind === "prior" ? "priorYearLabel" : "currentYearLabel");
export const otherSlot = (kind: SlotKind): SlotKind => (kind === "prior" ? "current" : "prior");

export function slotFolder(state: TdrComparisonState, kind: SlotKind): string | null {
  return state[folderKey(kind)];
}

export function slotYear(state: TdrComparisonState, kind: SlotKind): number {
  return state[yearKey(kind)];
}

export function withSlot(state: TdrComparisonState, kind: SlotKind, folder: string | null, year?: number): TdrComparisonState {
  const next = { ...state, [folderKey(kind)]: folder === null ? null : normaliseFolderPath(folder) };
  return year === undefined ? next : { ...next, [yearKey(kind)]: year };
}

/** The cached report counts only while the tab still holds the folders it was made for. */
export function validReportCache(state: TdrComparisonState): TdrReportCache | undefined {
  const cache = state.reportCache;
  if (cache === undefined) return undefined;
  return isSameFolder(cache.priorYearFolderPath, state.priorYearFolderPath) &&
    isSameFolder(cache.currentYearFolderPath, state.currentYearFolderPath)
    ? cache
    : undefined;
}

/** A saved tab is labelled by its report's client name, else by its two years. */
export function comparisonLabel(state: TdrComparisonState): string {
  const client = state.reportCache?.report?.clientName?.trim();
  return client ? client : yearPairLabel(state.priorYearLabel, state.currentYearLabel);
}

export function createTdrTabStore(clock: () => Date = () => new Date()): TabStore<TdrTab, TdrComparisonState> {
  return createTabStore<TdrTab, TdrComparisonState>({
    namespace: "tdr",
    maxTabs: MAX_TDR_TABS,
    allowEmpty: false,
    initialExtra: undefined,
    createDefaultMeta: () => {
      const years = defaultYears(clock());
      return { id: crypto.randomUUID(), createdAt: clock().getTime(), label: yearPairLabel(years.prior, years.current) };
    },
  });
}

/** The page's comparison tabs, from page load to unload. */
export const tdrTabStore = createTdrTabStore();

export function loadComparisonState(store: TabStore<TdrTab, TdrComparisonState>, tabId: string): TdrComparisonState {
  return store.loadPayload(tabId) ?? defaultComparisonState();
}

/** Saves a tab's state and relabels the tab; a tab closed meanwhile keeps nothing. */
export function saveComparisonState(store: TabStore<TdrTab, TdrComparisonState>, tabId: string, state: TdrComparisonState): void {
  if (!store.getSnapshot().tabs.some((tab) => tab.id === tabId)) return;
  store.savePayload(tabId, state);
  const label = comparisonLabel(state);
  store.setState((current) => ({
    ...current,
    tabs: current.tabs.map((tab) => (tab.id === tabId && tab.label !== label ? { ...tab, label } : tab)),
  }));
}
