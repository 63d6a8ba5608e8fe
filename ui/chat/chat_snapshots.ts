// In-memory snapshots of conversations, so a chat tab can be left and shown again without losing its
// messages, file bank, unsent input or the rows set on its plan cards. Message saves wait 500 ms and draft
// saves 300 ms for the last call; a closed conversation never stores again.

import type { ReviewStatus } from "../organize/execution";
import { toStoredDraft, toStoredMessages, type StorableMessage } from "./stored_messages";

export const MESSAGE_SAVE_DELAY_MS = 500;
export const DRAFT_SAVE_DELAY_MS = 300;

export interface ChatSnapshot<M extends StorableMessage = StorableMessage, F = unknown> {
  conversationId: string;
  messages: M[];
  fileBankState?: F;
  draftInput: string;
  /** By tool call id: the rows set on a plan card and not yet reported. */
  planSelections?: Readonly<Record<string, PlanSelection>>;
}

/** The rows a user set on a plan card before applying. */
export interface PlanSelection {
  /** What they were set against (the stored review and the rows); another basis starts afresh. */
  basis: string;
  statuses: Readonly<Record<string, ReviewStatus>>;
  /** Accepted rows wait to be applied: leaving the page asks about them. */
  holding: boolean;
}

export interface ChatSnapshotCache<M extends StorableMessage, F> {
  getChatSnapshot(conversationId: string): ChatSnapshot<M, F> | undefined;
  saveChatSnapshotNow(conversationId: string, messages: readonly M[], fileBankState?: F, draftInput?: string): void;
  saveChatSnapshotSoon(conversationId: string, messages: readonly M[], fileBankState?: F, draftInput?: string): void;
  saveDraftSoon(conversationId: string, draftInput: string): void;
  discardChatSnapshot(conversationId: string): void;
  retainChatSnapshots(conversationIds: ReadonlySet<string>): void;
  /** Replaces stored file banks in place (messages and drafts stay); a rewrite that answers its input changes nothing. */
  rewriteStoredFileBanks(rewrite: (conversationId: string, fileBankState: F) => F): void;
  getPlanSelection(conversationId: string, toolCallId: string): PlanSelection | undefined;
  /** Keeps a card's rows with its conversation, or forgets them (undefined); a closed conversation keeps none. */
  keepPlanSelection(conversationId: string, toolCallId: string, selection: PlanSelection | undefined): void;
  /** How many plans of the kept conversations hold accepted rows not yet applied. */
  heldPlanCount(): number;
}

export interface ChatSnapshotCacheOptions<F> {
  /** The file bank's stored form; a file bank is kept as given without one. */
  toStoredFileBank?: (state: F) => F;
}

export function createChatSnapshotCache<M extends StorableMessage = StorableMessage, F = unknown>(
  options: ChatSnapshotCacheOptions<F> = {},
): ChatSnapshotCache<M, F> {
  const snapshots = new Map<string, ChatSnapshot<M, F>>();
  const messageTimers = new Map<string, ReturnType<typeof setTimeout>>();
  const draftTimers = new Map<string, { timer: ReturnType<typeof setTimeout>; draft: string }>();
  const closed = new Set<string>();
  const storeFileBank = options.toStoredFileBank ?? ((state: F) => state);

  const cancelMessageTimer = (id: string) => {
    const timer = messageTimers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    messageTimers.delete(id);
  };
  /** Cancels the pending draft save and answers the draft it would have stored. */
  const cancelDraftTimer = (id: string): string | undefined => {
    const pending = draftTimers.get(id);
    if (pending === undefined) return undefined;
    clearTimeout(pending.timer);
    draftTimers.delete(id);
    return pending.draft;
  };

  const storeDraft = (id: string, draft: string) => {
    const existing = snapshots.get(id);
    const draftInput = toStoredDraft(draft);
    snapshots.set(id, existing ? { ...existing, draftInput } : { conversationId: id, messages: [], draftInput });
  };

  const saveChatSnapshotNow: ChatSnapshotCache<M, F>["saveChatSnapshotNow"] = (id, messages, fileBankState, draftInput) => {
    cancelMessageTimer(id);
    const pendingDraft = cancelDraftTimer(id);
    if (closed.has(id)) return;
    // Without a draft of its own, a draft still waiting to be stored is newer than the stored one.
    const draft = draftInput ?? pendingDraft;
    const before = snapshots.get(id);
    const snapshot: ChatSnapshot<M, F> = {
      conversationId: id,
      messages: toStoredMessages(messages),
      draftInput: draft !== undefined ? toStoredDraft(draft) : (before?.draftInput ?? ""),
    };
    if (fileBankState !== undefined) snapshot.fileBankState = storeFileBank(fileBankState);
    // The cards' rows are kept as they are set, not with the messages.
    if (before?.planSelections !== undefined) snapshot.planSelections = before.planSelections;
    snapshots.set(id, snapshot);
  };

  return {
    getChatSnapshot: (id) => snapshots.get(id),
    saveChatSnapshotNow,
    saveChatSnapshotSoon(id, messages, fileBankState, draftInput) {
      if (closed.has(id)) {
        cancelMessageTimer(id);
        cancelDraftTimer(id);
        return;
      }
      cancelMessageTimer(id);
      messageTimers.set(
        id,
        setTimeout(() => {
          messageTimers.delete(id);
          saveChatSnapshotNow(id, messages, fileBankState, draftInput);
        }, MESSAGE_SAVE_DELAY_MS),
      );
    },
    saveDraftSoon(id, draft) {
      cancelDraftTimer(id);
      if (closed.has(id)) return;
      const timer = setTimeout(() => {
        draftTimers.delete(id);
        if (!closed.has(id)) storeDraft(id, draft);
      }, DRAFT_SAVE_DELAY_MS);
      draftTimers.set(id, { timer, draft });
    },
    discardChatSnapshot(id) {
      closed.add(id);
      cancelMessageTimer(id);
      cancelDraftTimer(id);
      snapshots.delete(id);
    },
    retainChatSnapshots(ids) {
      for (const id of [...snapshots.keys()]) if (!ids.has(id)) snapshots.delete(id);
    },
    rewriteStoredFileBanks(rewrite) {
      for (const [id, snapshot] of [...snapshots]) {
        if (closed.has(id) || snapshot.fileBankState === undefined) continue;
        const next = rewrite(id, snapshot.fileBankState);
        if (next !== snapshot.fileBankState) snapshots.set(id, { ...snapshot, fileBankState: next });
      }
    },
    getPlanSelection: (id, toolCallId) => snapshots.get(id)?.planSelections?.[toolCallId],
    keepPlanSelection(id, toolCallId, selection) {
      if (closed.has(id)) return;
      const existing = snapshots.get(id);
      const { [toolCallId]: current, ...others } = existing?.planSelections ?? {};
      if (selection === undefined && current === undefined) return;
      const planSelections = selection === undefined ? others : { ...others, [toolCallId]: selection };
      snapshots.set(id, { ...(existing ?? { conversationId: id, messages: [], draftInput: "" }), planSelections });
    },
    heldPlanCount() {
      let count = 0;
      for (const snapshot of snapshots.values()) {
        for (const selection of Object.values(snapshot.planSelections ?? {})) if (selection.holding) count++;
      }
      return count;
    },
  };
}

// The page's one cache of conversations.
const chatSnapshots = createChatSnapshotCache();

export const {
  getChatSnapshot,
  saveChatSnapshotNow,
  saveChatSnapshotSoon,
  saveDraftSoon,
  discardChatSnapshot,
  retainChatSnapshots,
  rewriteStoredFileBanks,
  getPlanSelection,
  keepPlanSelection,
  heldPlanCount,
} = chatSnapshots;
