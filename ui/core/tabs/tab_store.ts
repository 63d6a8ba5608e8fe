// An in-memory store of one view's tabs: the ordered tab records, the active tab, a free `extra` record and
// the tabs' payloads, which are held apart and counted against a memory budget. Nothing is written to disk.

export const DEFAULT_TAB_MEMORY_BUDGET_BYTES = 64 * 1024 * 1024;

export interface TabRecord {
  id: string;
}

export interface TabStoreState<M extends TabRecord, X> {
  tabs: readonly M[];
  activeTabId: string | null;
  extra: X;
}

export type TabRefusal = "tab-cap" | "memory-budget";

export type TabOpenResult = { ok: true } | { ok: false; reason: TabRefusal };

export interface TabMemoryUsage {
  totalApproxBytes: number;
  budgetBytes: number;
  tabCount: number;
  maxTabs: number;
}

export interface NewTabMeta<M, X> {
  meta: M;
  /** The `extra` record that follows the creation, when it changes. */
  extra?: X;
}

export interface TabStoreOptions<M extends TabRecord, P, X> {
  /** Names the store in error texts. */
  namespace: string;
  maxTabs: number;
  /** Whether the last tab may be closed. */
  allowEmpty: boolean;
  initialExtra: X;
  memoryBudgetBytes?: number;
  sanitizePayload?: (payload: P) => P;
  createMetaForPayload?: (tabId: string, payload: P, state: TabStoreState<M, X>) => NewTabMeta<M, X>;
  updateMetaOnUpsert?: (meta: M, payload: P, state: TabStoreState<M, X>) => M;
  createDefaultMeta?: (state: TabStoreState<M, X>) => M;
}

type StateUpdate<M extends TabRecord, X> =
  | Partial<TabStoreState<M, X>>
  | ((state: TabStoreState<M, X>) => TabStoreState<M, X>);

export interface TabStore<M extends TabRecord, P = never, X = undefined> {
  readonly namespace: string;
  readonly maxTabs: number;
  readonly allowEmpty: boolean;
  getSnapshot(): TabStoreState<M, X>;
  /** The listener runs after every change of the state and of the total payload size. */
  subscribe(listener: () => void): () => void;
  setState(update: StateUpdate<M, X>): void;
  tryUpsertTabAndActivate(input: { tabId: string; payload: P }): TabOpenResult;
  createDefaultTabAndActivate(): TabOpenResult;
  canCreateTab(): boolean;
  getMemoryUsage(): TabMemoryUsage;
  /** Closes a tab by the closing rules; answers whether a tab was closed. */
  closeTab(tabId: string, onTabClosed?: (tabId: string) => void): boolean;
  switchTab(tabId: string): void;
  loadPayload(tabId: string): P | undefined;
  savePayload(tabId: string, payload: P): void;
  deletePayload(tabId: string): void;
  cleanupOrphans(knownIds: ReadonlySet<string>): void;
  reset(): void;
}

/** The length of the payload's JSON text; 0 when it cannot be serialised. */
export function approximatePayloadSize(payload: unknown): number {
  try {
    return JSON.stringify(payload)?.length ?? 0;
  } catch {
    return 0;
  }
}

export function createTabStore<M extends TabRecord, P = never, X = undefined>(
  options: TabStoreOptions<M, P, X>,
): TabStore<M, P, X> {
  const { namespace, maxTabs, allowEmpty, initialExtra } = options;
  const budgetBytes = options.memoryBudgetBytes ?? DEFAULT_TAB_MEMORY_BUDGET_BYTES;
  const payloads = new Map<string, { payload: P; size: number }>();
  const listeners = new Set<() => void>();
  let totalBytes = 0;

  const initialState = (): TabStoreState<M, X> => {
    const empty: TabStoreState<M, X> = { tabs: [], activeTabId: null, extra: initialExtra };
    if (allowEmpty || options.createDefaultMeta === undefined) return empty;
    const first = options.createDefaultMeta(empty);
    return { ...empty, tabs: [first], activeTabId: first.id };
  };
  let state = initialState();

  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const replaceState = (next: TabStoreState<M, X>) => {
    if (next === state) return;
    state = next;
    notify();
  };
  const missing = (operation: string, option: string) =>
    new Error(`[tabs:${namespace}] ${operation} called but no ${option} was provided`);

  const storePayload = (tabId: string, payload: P, size: number) => {
    const before = totalBytes;
    totalBytes += size - (payloads.get(tabId)?.size ?? 0);
    payloads.set(tabId, { payload, size });
    return totalBytes !== before;
  };
  const sanitized = (payload: P) => (options.sanitizePayload ? options.sanitizePayload(payload) : payload);

  const savePayload = (tabId: string, payload: P) => {
    const clean = sanitized(payload);
    if (storePayload(tabId, clean, approximatePayloadSize(clean))) notify();
  };
  const deletePayload = (tabId: string) => {
    const entry = payloads.get(tabId);
    if (entry === undefined) return;
    payloads.delete(tabId);
    totalBytes -= entry.size;
    if (entry.size !== 0) notify();
  };

  return {
    namespace,
    maxTabs,
    allowEmpty,
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setState(update) {
      replaceState(typeof update === "function" ? update(state) : { ...state, ...update });
    },
    tryUpsertTabAndActivate({ tabId, payload }) {
      if (options.createMetaForPayload === undefined) throw missing("tryUpsertTabAndActivate", "createMetaForPayload");
      const existing = state.tabs.find((tab) => tab.id === tabId);
      const clean = sanitized(payload);
      const size = approximatePayloadSize(clean);
      if (existing !== undefined) {
        storePayload(tabId, clean, size);
        const meta = options.updateMetaOnUpsert ? options.updateMetaOnUpsert(existing, clean, state) : existing;
        const tabs = state.tabs.map((tab) => (tab.id === tabId ? meta : tab));
        state = { ...state, tabs, activeTabId: tabId };
        notify();
        return { ok: true };
      }
      if (state.tabs.length >= maxTabs) return { ok: false, reason: "tab-cap" };
      if (totalBytes + size > budgetBytes) return { ok: false, reason: "memory-budget" };
      const created = options.createMetaForPayload(tabId, clean, state);
      const meta = { ...created.meta, id: tabId };
      storePayload(tabId, clean, size);
      state = {
        tabs: [...state.tabs, meta],
        activeTabId: tabId,
        extra: "extra" in created ? (created.extra as X) : state.extra,
      };
      notify();
      return { ok: true };
    },
    createDefaultTabAndActivate() {
      if (options.createDefaultMeta === undefined) throw missing("createDefaultTabAndActivate", "createDefaultMeta");
      if (state.tabs.length >= maxTabs) return { ok: false, reason: "tab-cap" };
      if (totalBytes >= budgetBytes) return { ok: false, reason: "memory-budget" };
      const meta = options.createDefaultMeta(state);
      replaceState({ ...state, tabs: [...state.tabs, meta], activeTabId: meta.id });
      return { ok: true };
    },
    canCreateTab: () => state.tabs.length < maxTabs && totalBytes < budgetBytes,
    getMemoryUsage: () => ({ totalApproxBytes: totalBytes, budgetBytes, tabCount: state.tabs.length, maxTabs }),
    closeTab(tabId, onTabClosed) {
      const index = state.tabs.findIndex((tab) => tab.id === tabId);
      if (index < 0) return false;
      if (!allowEmpty && state.tabs.length <= 1) return false;
      deletePayload(tabId);
      onTabClosed?.(tabId);
      // The callback may have changed the state; close against what stands now.
      const tabs = state.tabs.filter((tab) => tab.id !== tabId);
      let activeTabId = state.activeTabId;
      if (activeTabId === tabId) activeTabId = (tabs[Math.min(index, tabs.length - 1)] ?? null)?.id ?? null;
      replaceState({ ...state, tabs, activeTabId });
      return true;
    },
    switchTab(tabId) {
      if (state.activeTabId !== tabId) replaceState({ ...state, activeTabId: tabId });
    },
    loadPayload: (tabId) => payloads.get(tabId)?.payload,
    savePayload,
    deletePayload,
    cleanupOrphans(knownIds) {
      for (const tabId of [...payloads.keys()]) if (!knownIds.has(tabId)) deletePayload(tabId);
    },
    reset() {
      payloads.clear();
      totalBytes = 0;
      state = initialState();
      notify();
    },
  };
}
