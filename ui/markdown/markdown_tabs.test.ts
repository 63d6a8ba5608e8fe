import { describe, expect, it } from "vitest";

import { clampSplit, parseStoredSplit, readStoredSplit, storeSplit } from "./editor_split";
import { createMarkdownTabStore, markdownTabLabel, saveMarkdownContent } from "./markdown_tabs";

describe("note labels", () => {
  it.each([
    ["## Quarterly summary for the Smith family trust", "Quarterly summary for the Smit…"],
    ["\n\n   \n# \n##   Engagement letter  \nbody", "Engagement letter"],
    ["Plain text first", "Plain text first"],
    ["#hashtag", "hashtag"],
    ["", ""],
    ["###\n  #  \n", ""],
    ["x".repeat(30), "x".repeat(30)],
  ])("%j is labelled %j", (content, label) => expect(markdownTabLabel(content)).toBe(label));

  it("labels a tab when its content is stored, and stores nothing for a closed tab", () => {
    const store = createMarkdownTabStore();
    store.createDefaultTabAndActivate();
    const [first, second] = store.getSnapshot().tabs.map((tab) => tab.id);
    saveMarkdownContent(store, second!, "# Budget 2026");
    expect(store.getSnapshot().tabs.map((tab) => tab.label)).toEqual(["", "Budget 2026"]);
    expect(store.loadPayload(second!)).toEqual({ content: "# Budget 2026" });
    expect(store.getSnapshot().activeTabId).toBe(second);
    store.closeTab(second!);
    saveMarkdownContent(store, second!, "late");
    expect(store.loadPayload(second!)).toBeUndefined();
    expect(store.getMemoryUsage().totalApproxBytes).toBe(0);
    expect(store.closeTab(first!)).toBe(false);
  });

  it("opens a tab with content and counts it against the budget", () => {
    const store = createMarkdownTabStore();
    expect(store.tryUpsertTabAndActivate({ tabId: "r1", payload: { content: "# Report\n\nText" } })).toEqual({ ok: true });
    expect(store.getSnapshot().tabs[1]).toMatchObject({ id: "r1", label: "Report" });
    expect(store.getSnapshot().activeTabId).toBe("r1");
    expect(store.getMemoryUsage().totalApproxBytes).toBe(JSON.stringify({ content: "# Report\n\nText" }).length);
  });
});

describe("the editor split", () => {
  it.each([
    [null, 50],
    ["", 50],
    ["abc", 50],
    ["Infinity", 50],
    ["95", 80],
    ["5", 20],
    ["33.5", 33.5],
  ])("a stored %j opens at %d", (stored, split) => expect(parseStoredSplit(stored)).toBe(split));

  it("stores the clamped share and survives a failing storage", () => {
    const items = new Map<string, string>();
    const storage = { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
    storeSplit(91, storage);
    expect(items.get("markdown-editor-split")).toBe("80");
    expect(readStoredSplit(storage)).toBe(80);
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); } };
    expect(readStoredSplit(broken)).toBe(50);
    expect(() => storeSplit(40, broken)).not.toThrow();
    expect(clampSplit(50)).toBe(50);
  });
});
