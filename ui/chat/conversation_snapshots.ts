// The chat session's road to the page's snapshot cache: messages as they are, the file bank in its
// stored form; and the plan cards' road to the rows they keep there.

import type { ChatSnapshotAccess } from "../assistant/chat/chat_session";
import type { AgentMessage } from "../assistant/messages";
import { toStoredFileBank } from "../file-bank/queries";
import type { FileBankState, StoredFileBank } from "../file-bank/state";
import type { PlanSelectionKeeper } from "./cards/card_scope";
import { getChatSnapshot, getPlanSelection, keepPlanSelection, saveChatSnapshotNow, saveChatSnapshotSoon, saveDraftSoon } from "./chat_snapshots";

const stored = (state: FileBankState | undefined): StoredFileBank | undefined => (state === undefined ? undefined : toStoredFileBank(state));

export const conversationSnapshots: ChatSnapshotAccess = {
  get: (id) => {
    const snapshot = getChatSnapshot(id);
    return snapshot === undefined ? undefined : { messages: snapshot.messages as unknown as AgentMessage[], draftInput: snapshot.draftInput };
  },
  saveSoon: (id, messages, state, draft) => saveChatSnapshotSoon(id, messages, stored(state), draft),
  saveNow: (id, messages, state, draft) => saveChatSnapshotNow(id, messages, stored(state), draft),
  saveDraftSoon: (id, text) => saveDraftSoon(id, text),
};

/** The stored file bank of a conversation, for its bank to start from. */
export function storedFileBankOf(conversationId: string): StoredFileBank | undefined {
  return getChatSnapshot(conversationId)?.fileBankState as StoredFileBank | undefined;
}

/** The keeper of a conversation's plan card rows, in its snapshot. */
export function conversationPlanSelections(conversationId: string): PlanSelectionKeeper {
  return {
    get: (toolCallId) => getPlanSelection(conversationId, toolCallId),
    keep: (toolCallId, selection) => keepPlanSelection(conversationId, toolCallId, selection),
  };
}
