// The chat of one workspace tab: its conversation's file bank and its chat view.

import { useMemo } from "react";

import { useOrganizations } from "../app/orgs/OrganizationsProvider";
import { createInitialFileBankState } from "../file-bank/reducer";
import { ChatWorkspace, type ChatPanelProps } from "./ChatWorkspace";
import { ChatView } from "./ChatView";
import type { ChatFileBank } from "./chat_file_bank";
import { conversationSnapshots, storedFileBankOf } from "./conversation_snapshots";

function useConversationFileBank(conversationId: string): ChatFileBank {
  return useMemo(() => {
    return {
      state: createInitialFileBankState(storedFileBankOf(conversationId)),
      enabled: false,
      addFiles: () => {},
      addFolder: () => {},
    };
  }, [conversationId]);
}

export function ConversationChat({ conversationId, onFirstMessage }: ChatPanelProps) {
  const { state } = useOrganizations();
  const orgId = state.status === "ready" ? (state.active?.id ?? null) : null;
  const fileBank = useConversationFileBank(conversationId);
  return (
    <ChatView
      conversationId={conversationId}
      orgId={orgId}
      snapshots={conversationSnapshots}
      fileBank={fileBank}
      onFirstMessage={onFirstMessage}
    />
  );
}

/** The home route: the chat tabs, each with its conversation's chat. */
export function ChatHome() {
  return <ChatWorkspace renderChat={(props) => <ConversationChat {...props} />} />;
}
