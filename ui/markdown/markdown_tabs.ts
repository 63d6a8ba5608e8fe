// The Markdown editor's notes: one tab store for the page's lifetime, never empty, a note's text as the
// tab's payload counted against the store's memory budget.

import { createTabStore, type TabStore } from "../core/tabs/tab_store";

export const MAX_MARKDOWN_TABS = 100;
const LABEL_LIMIT = 30;

export interface MarkdownTab {
  id: string;
  createdAt: number;
  /** Empty until the content has a line to show; the tab then shows the default label. */
  label: string;
}

export interface MarkdownPayload {
  content: string;
}

/** The first line with text once leading "#" marks are gone, cut to 30 characters and "…". */
export function markdownTabLabel(content: string): string {
  for (const line of content.split(/\r?\n/)) {
    const text = line.replace(/^\s*#*\s*/, "").trim();
    if (text !== "") return text.length > LABEL_LIMIT ? `${text.slice(0, LABEL_LIMIT)}…` : text;
  }
  return "";
}

export function createMarkdownTabStore(): TabStore<MarkdownTab, MarkdownPayload> {
  return createTabStore<MarkdownTab, MarkdownPayload>({
    namespace: "markdown",
    maxTabs: MAX_MARKDOWN_TABS,
    allowEmpty: false,
    initialExtra: undefined,
    createDefaultMeta: () => ({ id: crypto.randomUUID(), createdAt: Date.now(), label: "" }),
    createMetaForPayload: (id, payload) => ({ meta: { id, createdAt: Date.now(), label: markdownTabLabel(payload.content) } }),
    updateMetaOnUpsert: (meta, payload) => ({ ...meta, label: markdownTabLabel(payload.content) }),
  });
}

export const markdownTabStore = createMarkdownTabStore();

/** Stores a note's text and its label; a tab closed meanwhile stores nothing. */
export function saveMarkdownContent(store: TabStore<MarkdownTab, MarkdownPayload>, tabId: string, content: string): void {
  if (!store.getSnapshot().tabs.some((tab) => tab.id === tabId)) return;
  store.savePayload(tabId, { content });
  const label = markdownTabLabel(content);
  store.setState((state) => ({
    ...state,
    tabs: state.tabs.map((tab) => (tab.id === tabId && tab.label !== label ? { ...tab, label } : tab)),
  }));
}
