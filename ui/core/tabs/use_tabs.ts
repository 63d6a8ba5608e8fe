// React view of one tab store. The orphan clean-up runs once, on the hook's first mount, with the tabs
// present at that moment.

import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";

import type { TabOpenResult, TabRecord, TabStore } from "./tab_store";

export interface UseTabsOptions<M extends TabRecord> {
  onCleanupOrphans?: (knownIds: ReadonlySet<string>, tabs: readonly M[]) => void;
  onTabClosed?: (tabId: string) => void;
}

export interface TabsView<M extends TabRecord, X> {
  tabs: readonly M[];
  activeTabId: string | null;
  extra: X;
  switchTab(tabId: string): void;
  closeTab(tabId: string): void;
  createTab(): TabOpenResult;
  canCreateTab: boolean;
}

export function useTabs<M extends TabRecord, P, X>(store: TabStore<M, P, X>, options: UseTabsOptions<M> = {}): TabsView<M, X> {
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  // The payload total changes without a new state object; follow it so the creation rule stays current.
  const canCreateTab = useSyncExternalStore(store.subscribe, store.canCreateTab);

  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const { tabs } = store.getSnapshot();
    latest.current.onCleanupOrphans?.(new Set(tabs.map((tab) => tab.id)), tabs);
  }, [store]);

  const switchTab = useCallback((tabId: string) => store.switchTab(tabId), [store]);
  const closeTab = useCallback((tabId: string) => void store.closeTab(tabId, (id) => latest.current.onTabClosed?.(id)), [store]);
  const createTab = useCallback(() => store.createDefaultTabAndActivate(), [store]);

  return { tabs: state.tabs, activeTabId: state.activeTabId, extra: state.extra, switchTab, closeTab, createTab, canCreateTab };
}
