// The chat session's road to the page's snapshot cache: messages as they are, the file bank in its
// stored form.

import type { ChatSnapshotAccess } from "../assistant/chat/chat_session";
import type { AgentMessage } from "../assistant/messages";
import { toStoredFileBank } from "../file-bank/queries";
import type { FileBankState, StoredFileBank } from "../file-bank/state";
import { getChatSnapshot, saveChatSnapshotNow, saveChatSnapshotSoon, saveDraftSoon } from "./chat_snapshots";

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
