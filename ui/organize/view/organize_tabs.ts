// The Organize Files view's tabs: one plan per tab, its id the plan's tool call id, its payload the plan
// with its file bank and the draft of its review.

import { createTabStore, type TabOpenResult, type TabStore } from "../../core/tabs/tab_store";
import type { StoredFileBank } from "../../file-bank/state";
import type { OrganizeExecutionStore, OrganizePlanPayload } from "../execution";
import type { DraftReview } from "../review/review_types";

export const MAX_ORGANIZE_TABS = 100;

export interface OrganizeTabMeta {
  id: string;
  planNumber: number;
  opsCount: number;
  createdAt: number;
}

export interface OrganizeTabsExtra {
  nextPlanNumber: number;
}

/** A plan tab's payload: the plan handed over, and the review work kept while the tab is open. */
export interface OrganizePlanTabPayload extends Omit<OrganizePlanPayload, "draftReview"> {
  draftReview?: DraftReview;
  fileBankState?: StoredFileBank;
}

export type OrganizeTabStore = TabStore<OrganizeTabMeta, OrganizePlanTabPayload, OrganizeTabsExtra>;

const opsCountOf = (payload: OrganizePlanTabPayload) => payload.input.operations.length;

export function createOrganizeTabStore(now: () => number = Date.now): OrganizeTabStore {
  return createTabStore<OrganizeTabMeta, OrganizePlanTabPayload, OrganizeTabsExtra>({
    namespace: "organize-files",
    maxTabs: MAX_ORGANIZE_TABS,
    allowEmpty: true,
    initialExtra: { nextPlanNumber: 1 },
    createMetaForPayload: (tabId, payload, state) => ({
      meta: { id: tabId, planNumber: state.extra.nextPlanNumber, opsCount: opsCountOf(payload), createdAt: now() },
      extra: { nextPlanNumber: state.extra.nextPlanNumber + 1 },
    }),
    updateMetaOnUpsert: (meta, payload) => ({ ...meta, opsCount: opsCountOf(payload) }),
  });
}

/** The page's plan tabs, from page load to unload. */
export const organizeTabStore = createOrganizeTabStore();

/** A plan opened from outside: its tab created or updated and made active; refused when 100 are open. */
export function openPlanTab(store: OrganizeTabStore, payload: OrganizePlanTabPayload, tabId: string = payload.toolCallId): TabOpenResult {
  const existing = store.loadPayload(tabId);
  const merged: OrganizePlanTabPayload = { ...payload, toolCallId: tabId };
  // A plan taken over again keeps the review work of its open tab.
  if (existing?.draftReview && merged.draftReview === undefined) merged.draftReview = existing.draftReview;
  return store.tryUpsertTabAndActivate({ tabId, payload: merged });
}

/** Writes the draft (or removes it) without touching the rest of the payload. */
export function writeDraft(store: OrganizeTabStore, tabId: string, draft: DraftReview | undefined): void {
  const payload = store.loadPayload(tabId);
  if (payload === undefined) return;
  const { draftReview: _previous, ...rest } = payload;
  store.savePayload(tabId, draft === undefined ? rest : { ...rest, draftReview: draft });
}

/**
 * Closes a plan's tab (by `close`, the view's own closing) and lets go of what the page kept for the plan:
 * its payload, and its run's result and review in the execution store, unless the plan is a chat's (its
 * grant scope is not `viewScope`), whose card still shows them.
 */
export function closePlanTab(
  tabs: OrganizeTabStore,
  store: Pick<OrganizeExecutionStore, "forget">,
  tabId: string,
  viewScope: string,
  close: (tabId: string) => void = (id) => void tabs.closeTab(id),
): void {
  const payload = tabs.loadPayload(tabId);
  close(tabId);
  tabs.deletePayload(tabId);
  if (payload !== undefined && (payload.grantConversationId ?? viewScope) === viewScope) store.forget(tabId);
}
