// The chat workspace's tabs: one conversation per tab, its id the conversation id everywhere (grants,
// backend links, the assistant's session). Only the count limits them: the chat store holds no payloads.

import { useCallback, useEffect } from "react";

import { organizeGrantScope, revokeFileBankGrants, revokeOrphanedFileBankGrants, taxReportGrantScope } from "../bridge";
import { createTabStore, type TabOpenResult, type TabStore } from "../core/tabs/tab_store";
import { useTabs } from "../core/tabs/use_tabs";
import { discardChatSnapshot, retainChatSnapshots } from "./chat_snapshots";

export const MAX_CHAT_TABS = 100;
export const CHAT_LABEL_LIMIT = 30;

export interface ChatTab {
  /** The conversation id, a UUID. */
  id: string;
  /** Empty until the first message. */
  label: string;
  createdAt: number;
}

export function createChatTabStore(): TabStore<ChatTab> {
  return createTabStore<ChatTab>({
    namespace: "chat",
    maxTabs: MAX_CHAT_TABS,
    allowEmpty: false,
    initialExtra: undefined,
    createDefaultMeta: () => ({ id: crypto.randomUUID(), label: "", createdAt: Date.now() }),
  });
}

/** The page's chat tabs, from page load to unload. */
export const chatTabStore = createChatTabStore();

/** The label a first message gives its tab: trimmed, and cut to 30 characters followed by "…". */
export function chatLabelFromMessage(text: string): string {
  const trimmed = text.trim();
  return trimmed.length > CHAT_LABEL_LIMIT ? `${trimmed.slice(0, CHAT_LABEL_LIMIT)}…` : trimmed;
}

/** Gives an unlabelled tab the label of its first message; a labelled tab keeps its label. */
export function labelChatTab(store: TabStore<ChatTab>, tabId: string, text: string): void {
  const label = chatLabelFromMessage(text);
  if (label === "") return;
  store.setState((state) => {
    const tab = state.tabs.find((candidate) => candidate.id === tabId);
    if (tab === undefined || tab.label !== "") return state;
    return { ...state, tabs: state.tabs.map((candidate) => (candidate === tab ? { ...tab, label } : candidate)) };
  });
}

export interface OrphanGrantScopes {
  chatTabIds: readonly string[];
  orgId: string | null | undefined;
  reportTabIds?: readonly string[];
}

/** Every grant scope the page still knows of: the chat tabs, and with an organisation its report and organise scopes. */
export function knownGrantScopes({ chatTabIds, orgId, reportTabIds = [] }: OrphanGrantScopes): string[] {
  if (!orgId) return [...chatTabIds];
  return [...chatTabIds, ...reportTabIds.map((tabId) => taxReportGrantScope(orgId, tabId)), organizeGrantScope(orgId)];
}

let orphanCleanupStarted = false;

/**
 * Revokes the grants that no scope of this page load knows of: those of conversations from before a reload.
 * Runs once per page load; a failure is ignored, the grants then end with the program.
 */
export async function revokeOrphanedGrantsOnce(
  scopes: OrphanGrantScopes,
  revoke: (ids: string[]) => Promise<void> = revokeOrphanedFileBankGrants,
): Promise<void> {
  if (orphanCleanupStarted) return;
  orphanCleanupStarted = true;
  try {
    await revoke(knownGrantScopes(scopes));
  } catch (error) {
    console.warn("[chat-tabs] Orphaned grant clean-up failed:", error);
  }
}

/** For tests: the next workspace mount cleans up again, as after a reload. */
export function resetOrphanCleanupForTests(): void {
  orphanCleanupStarted = false;
}

/** Without a background manager, a closed conversation's grant is revoked at once; no upload can be running. */
async function revokeClosedConversationGrant(conversationId: string): Promise<void> {
  try {
    await revokeFileBankGrants(conversationId);
  } catch (error) {
    console.warn("[chat-tabs] Grant revocation failed:", error);
  }
}

export interface ChatTabsDependencies {
  store?: TabStore<ChatTab>;
  /**
   * Schedules the revocation of a closed conversation's grant; the background manager revokes it once no
   * upload, scan or processing of that conversation runs. Without it the grant is revoked at once.
   */
  onConversationClosed?: (conversationId: string) => void;
  /** The active organisation, once known; the first mount's grant clean-up waits for it. */
  orgId?: string | null;
  /** Whether the active organisation has been looked up (null then means there is none). */
  orgKnown?: boolean;
  /** The ids of the report tabs, whose grant scopes outlive a chat tab's. */
  reportTabIds?: () => readonly string[];
}

export interface ChatTabs {
  tabs: readonly ChatTab[];
  activeTabId: string | null;
  createTab(): TabOpenResult;
  closeTab(tabId: string): void;
  switchTab(tabId: string): void;
  updateTabLabel(tabId: string, text: string): void;
  canCreateTab: boolean;
}

export function useChatTabs(dependencies: ChatTabsDependencies = {}): ChatTabs {
  const store = dependencies.store ?? chatTabStore;
  const { onConversationClosed, orgId = null, orgKnown = true, reportTabIds } = dependencies;

  const view = useTabs(store, {
    // Snapshots of conversations whose tabs are gone (none survive a reload, but a remount may find some).
    onCleanupOrphans: (ids) => retainChatSnapshots(ids),
    onTabClosed: (conversationId) => {
      if (onConversationClosed) onConversationClosed(conversationId);
      else void revokeClosedConversationGrant(conversationId);
      discardChatSnapshot(conversationId);
    },
  });

  useEffect(() => {
    if (!orgKnown) return;
    const chatTabIds = store.getSnapshot().tabs.map((tab) => tab.id);
    void revokeOrphanedGrantsOnce({ chatTabIds, orgId, reportTabIds: reportTabIds?.() ?? [] });
  }, [store, orgKnown, orgId, reportTabIds]);

  const updateTabLabel = useCallback((tabId: string, text: string) => labelChatTab(store, tabId, text), [store]);

  return {
    tabs: view.tabs,
    activeTabId: view.activeTabId,
    createTab: view.createTab,
    closeTab: view.closeTab,
    switchTab: view.switchTab,
    updateTabLabel,
    canCreateTab: view.canCreateTab,
  };
}
