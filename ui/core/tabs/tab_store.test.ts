import { describe, expect, it, vi } from "vitest";

import { approximatePayloadSize, createTabStore, DEFAULT_TAB_MEMORY_BUDGET_BYTES, type TabStoreOptions } from "./tab_store";

interface Doc {
  id: string;
  title: string;
  saves?: number;
}

let nextId = 0;
const defaults = {
  namespace: "docs",
  maxTabs: 3,
  allowEmpty: false,
  initialExtra: { nextNumber: 1 },
  createDefaultMeta: () => ({ id: `d${++nextId}`, title: "" }),
  createMetaForPayload: (_id: string, payload: string, state: { extra: { nextNumber: number } }) => ({
    meta: { id: "ignored", title: `${payload.slice(0, 5)} #${state.extra.nextNumber}` },
    extra: { nextNumber: state.extra.nextNumber + 1 },
  }),
  updateMetaOnUpsert: (meta: Doc) => ({ ...meta, saves: (meta.saves ?? 0) + 1 }),
} satisfies TabStoreOptions<Doc, string, { nextNumber: number }>;

const store = (overrides: Partial<TabStoreOptions<Doc, string, { nextNumber: number }>> = {}) =>
  createTabStore<Doc, string, { nextNumber: number }>({ ...defaults, ...overrides });
const ids = (s: ReturnType<typeof store>) => s.getSnapshot().tabs.map((tab) => tab.id);

describe("initial state", () => {
  it("opens one default tab, active, when empty is not allowed", () => {
    const s = store();
    expect(s.getSnapshot().tabs).toHaveLength(1);
    expect(s.getSnapshot().activeTabId).toBe(s.getSnapshot().tabs[0]?.id);
  });

  it.each([
    ["empty allowed", { allowEmpty: true }],
    ["no default record", { createDefaultMeta: undefined }],
  ])("starts without tabs when %s", (_name, overrides) => {
    expect(store(overrides).getSnapshot()).toEqual({ tabs: [], activeTabId: null, extra: { nextNumber: 1 } });
  });

  it("has a 64 MiB budget by default", () => {
    expect(DEFAULT_TAB_MEMORY_BUDGET_BYTES).toBe(67_108_864);
    expect(store().getMemoryUsage()).toEqual({ totalApproxBytes: 0, budgetBytes: 67_108_864, tabCount: 1, maxTabs: 3 });
  });
});

describe("payload sizes", () => {
  it("measures the JSON text and counts unserialisable payloads as 0", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(approximatePayloadSize("abc")).toBe(5);
    expect(approximatePayloadSize({ a: 1 })).toBe(7);
    expect(approximatePayloadSize(cyclic)).toBe(0);
    expect(approximatePayloadSize(undefined)).toBe(0);
  });

  it("keeps the total through saves, replacements, deletes and the orphan clean-up, sanitising first", () => {
    const s = store({ sanitizePayload: (p) => p.trim() });
    const listener = vi.fn();
    s.subscribe(listener);
    s.savePayload("a", "  abcd  ");
    expect(s.loadPayload("a")).toBe("abcd");
    s.savePayload("b", "xy");
    expect(s.getMemoryUsage().totalApproxBytes).toBe(6 + 4);
    s.savePayload("a", "ab");
    expect(s.getMemoryUsage().totalApproxBytes).toBe(4 + 4);
    expect(listener).toHaveBeenCalledTimes(3);
    s.savePayload("a", "cd"); // same size: nothing to tell
    expect(listener).toHaveBeenCalledTimes(3);
    s.cleanupOrphans(new Set(["b"]));
    expect(s.loadPayload("a")).toBeUndefined();
    expect(s.getMemoryUsage().totalApproxBytes).toBe(4);
    s.deletePayload("b");
    expect(s.getMemoryUsage().totalApproxBytes).toBe(0);
    expect(listener).toHaveBeenCalledTimes(5);
  });
});

describe("opening tabs", () => {
  it("refuses the default tab past the cap and at the budget", () => {
    const s = store({ maxTabs: 2, memoryBudgetBytes: 10 });
    expect(s.createDefaultTabAndActivate()).toEqual({ ok: true });
    expect(s.createDefaultTabAndActivate()).toEqual({ ok: false, reason: "tab-cap" });
    const t = store({ memoryBudgetBytes: 10 });
    t.savePayload("x", "12345678"); // 10 bytes: the budget is reached
    expect(t.canCreateTab()).toBe(false);
    expect(t.createDefaultTabAndActivate()).toEqual({ ok: false, reason: "memory-budget" });
    t.savePayload("x", "1234567"); // 9 bytes: below it
    expect(t.canCreateTab()).toBe(true);
    expect(t.createDefaultTabAndActivate()).toEqual({ ok: true });
    expect(t.getSnapshot().activeTabId).toBe(t.getSnapshot().tabs[1]?.id);
  });

  it("creates a tab for a payload with its record and next extra, forcing the id", () => {
    const s = store({ allowEmpty: true });
    expect(s.tryUpsertTabAndActivate({ tabId: "p1", payload: "Hello world" })).toEqual({ ok: true });
    expect(s.getSnapshot()).toEqual({ tabs: [{ id: "p1", title: "Hello #1" }], activeTabId: "p1", extra: { nextNumber: 2 } });
    expect(s.loadPayload("p1")).toBe("Hello world");
  });

  it("replaces an existing tab's payload, updates its record and activates it, even at the cap", () => {
    const s = store({ allowEmpty: true, maxTabs: 2 });
    s.tryUpsertTabAndActivate({ tabId: "p1", payload: "one" });
    s.tryUpsertTabAndActivate({ tabId: "p2", payload: "two" });
    expect(s.tryUpsertTabAndActivate({ tabId: "p1", payload: "uno!" })).toEqual({ ok: true });
    expect(s.getSnapshot().tabs[0]).toEqual({ id: "p1", title: "one #1", saves: 1 });
    expect(s.getSnapshot().activeTabId).toBe("p1");
    expect(s.getMemoryUsage().totalApproxBytes).toBe(6 + 5);
    expect(s.tryUpsertTabAndActivate({ tabId: "p3", payload: "three" })).toEqual({ ok: false, reason: "tab-cap" });
  });

  it("refuses a new payload that would pass the budget, and takes one that fills it exactly", () => {
    const s = store({ allowEmpty: true, memoryBudgetBytes: 12 });
    s.tryUpsertTabAndActivate({ tabId: "p1", payload: "12345" }); // 7
    expect(s.tryUpsertTabAndActivate({ tabId: "p2", payload: "1234" })).toEqual({ ok: false, reason: "memory-budget" }); // 13
    expect(ids(s)).toEqual(["p1"]);
    expect(s.tryUpsertTabAndActivate({ tabId: "p2", payload: "123" })).toEqual({ ok: true }); // 12
  });

  it.each([
    ["tryUpsertTabAndActivate", { createMetaForPayload: undefined }, (s: ReturnType<typeof store>) => s.tryUpsertTabAndActivate({ tabId: "x", payload: "" }), "[tabs:docs] tryUpsertTabAndActivate called but no createMetaForPayload was provided"],
    ["createDefaultTabAndActivate", { createDefaultMeta: undefined }, (s: ReturnType<typeof store>) => s.createDefaultTabAndActivate(), "[tabs:docs] createDefaultTabAndActivate called but no createDefaultMeta was provided"],
  ])("%s without its builder throws", (_name, overrides, call, message) => {
    expect(() => call(store(overrides))).toThrow(message);
  });
});

describe("closing tabs", () => {
  const threeTabs = (overrides = {}) => {
    const s = store({ allowEmpty: true, ...overrides });
    for (const id of ["a", "b", "c"]) s.tryUpsertTabAndActivate({ tabId: id, payload: id });
    return s;
  };

  it.each([
    ["the active middle tab selects its right-hand neighbour", "b", "b", ["a", "c"], "c"],
    ["the active last tab selects the new last tab", "c", "c", ["a", "b"], "b"],
    ["the active first tab selects the next", "a", "a", ["b", "c"], "b"],
    ["an inactive tab keeps the active one", "c", "a", ["b", "c"], "c"],
  ])("closing %s", (_name, active, closed, remaining, nextActive) => {
    const s = threeTabs();
    s.switchTab(active);
    const onClosed = vi.fn();
    expect(s.closeTab(closed, onClosed)).toBe(true);
    expect(ids(s)).toEqual(remaining);
    expect(s.getSnapshot().activeTabId).toBe(nextActive);
    expect(onClosed).toHaveBeenCalledWith(closed);
    expect(s.loadPayload(closed)).toBeUndefined();
    expect(s.getMemoryUsage().totalApproxBytes).toBe(6);
  });

  it("leaves no tab and no active one when empty is allowed", () => {
    const s = threeTabs();
    for (const id of ["a", "b", "c"]) s.closeTab(id);
    expect(s.getSnapshot()).toMatchObject({ tabs: [], activeTabId: null });
  });

  it("keeps the last tab when empty is not allowed, and ignores unknown ids", () => {
    const s = store();
    const only = ids(s)[0]!;
    const onClosed = vi.fn();
    expect(s.closeTab(only, onClosed)).toBe(false);
    expect(s.closeTab("nope", onClosed)).toBe(false);
    expect(ids(s)).toEqual([only]);
    expect(onClosed).not.toHaveBeenCalled();
  });
});

describe("state changes", () => {
  it("tells subscribers of each change and of none when switching to the active tab", () => {
    const s = store();
    const listener = vi.fn();
    const stop = s.subscribe(listener);
    const first = ids(s)[0]!;
    s.switchTab(first);
    expect(listener).not.toHaveBeenCalled();
    s.createDefaultTabAndActivate();
    s.switchTab(first);
    s.setState({ extra: { nextNumber: 9 } });
    s.setState((state) => ({ ...state, tabs: state.tabs.map((tab) => ({ ...tab, title: "t" })) }));
    expect(listener).toHaveBeenCalledTimes(4);
    expect(s.getSnapshot().extra).toEqual({ nextNumber: 9 });
    stop();
    s.createDefaultTabAndActivate();
    expect(listener).toHaveBeenCalledTimes(4);
  });

  it("reset clears payloads and restores a fresh initial state", () => {
    const s = store();
    s.createDefaultTabAndActivate();
    s.savePayload("x", "data");
    s.setState({ extra: { nextNumber: 5 } });
    const before = ids(s);
    s.reset();
    expect(s.getSnapshot().tabs).toHaveLength(1);
    expect(ids(s)[0]).not.toBe(before[0]);
    expect(s.getSnapshot().extra).toEqual({ nextNumber: 1 });
    expect(s.getMemoryUsage().totalApproxBytes).toBe(0);
    expect(s.loadPayload("x")).toBeUndefined();
  });
});
