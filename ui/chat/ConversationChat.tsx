// The chat of one workspace tab: its conversation's file bank and its chat view.

import { useCallback, useMemo, useState } from "react";

import { useOpenPathInScope, type PathKind } from "../core/paths";
import { useOrganizations } from "../core/orgs/OrganizationsProvider";
import { FileBankPanel, FolderReviewDialog, scheduleGrantRevocation, useFileBankSession } from "../file-bank";
import { useNamingDelimiter, usePdfEditFileBank } from "../assistant/tools/edit_pdf/use_pdf_edit_file_bank";
import { tdrTabStore } from "../reports/comparison_state";
import { ChatWorkspace, type ChatPanelProps } from "./ChatWorkspace";
import { ChatView } from "./ChatView";
import type { ChatFileBank } from "./chat_file_bank";
import { conversationPlanSelections, conversationSnapshots, storedFileBankOf } from "./conversation_snapshots";
import type { ShownFileBank } from "../organize/view/organize_reconciler";
import { useOrganizePlans } from "./organize_plans";

function useConversationFileBank(conversationId: string): ChatFileBank & Pick<ShownFileBank, "updateFilePaths"> {
  // The stored bank is read once, when the tab's chat mounts.
  const [stored] = useState(() => storedFileBankOf(conversationId));
  const bank = useFileBankSession(conversationId, stored);
  usePdfEditFileBank(conversationId, bank);
  const { handleAddFiles, handleAddFolder, retryEntry, removeEntry, cancelOutstanding, toggleSubfolders, confirmScan, cancelScan, updateFilePaths } = bank;
  const openPathInScope = useOpenPathInScope();
  const openPath = useCallback((path: string, kind: PathKind) => openPathInScope(conversationId, path, kind), [conversationId, openPathInScope]);
  return useMemo(
    () => ({
      state: bank.state,
      updateFilePaths,
      enabled: bank.fileBankEnabled,
      addFiles: () => void handleAddFiles(),
      addFolder: () => void handleAddFolder(),
      panel: bank.fileBankEnabled ? (
        <>
          <FileBankPanel
            state={bank.state}
            onRetry={(path) => void retryEntry(path)}
            onRemove={(path) => void removeEntry(path)}
            onCancelOutstanding={cancelOutstanding}
            onOpenPath={openPath}
          />
          <FolderReviewDialog
            pendingScan={bank.state.pendingScan}
            onToggleSubfolders={toggleSubfolders}
            onProcess={confirmScan}
            onCancel={cancelScan}
            onOpenPath={openPath}
            focusAfter={() => document.querySelector<HTMLElement>(`.chat-view[data-conversation-id="${CSS.escape(conversationId)}"] .chat-textarea`)}
          />
        </>
      ) : undefined,
    }),
    [conversationId, bank.state, updateFilePaths, bank.fileBankEnabled, handleAddFiles, handleAddFolder, retryEntry, removeEntry, cancelOutstanding, toggleSubfolders, confirmScan, cancelScan, openPath],
  );
}

export function ConversationChat({ conversationId, onFirstMessage }: ChatPanelProps) {
  const { state } = useOrganizations();
  const orgId = state.status === "ready" ? (state.active?.id ?? null) : null;
  const fileBank = useConversationFileBank(conversationId);
  const delimiter = useNamingDelimiter(orgId);
  const plans = useOrganizePlans(conversationId, orgId, fileBank);
  const planSelections = useMemo(() => conversationPlanSelections(conversationId), [conversationId]);
  return (
    <ChatView
      conversationId={conversationId}
      orgId={orgId}
      snapshots={conversationSnapshots}
      fileBank={fileBank}
      {...(delimiter !== undefined ? { delimiter } : {})}
      reviews={plans.reviews}
      proposalHandlers={plans.proposalHandlers}
      namingSettings={plans.namingSettings}
      planSelections={planSelections}
      onFirstMessage={onFirstMessage}
    />
  );
}

// The comparison tabs' grants outlive the chat's orphan clean-up.
const comparisonTabIds = () => tdrTabStore.getSnapshot().tabs.map((tab) => tab.id);

/** The home route: the chat tabs, each with its conversation's chat; a closed tab's grant ends with its work. */
export function ChatHome() {
  return (
    <ChatWorkspace
      onConversationClosed={scheduleGrantRevocation}
      reportTabIds={comparisonTabIds}
      renderChat={(props) => <ConversationChat {...props} />}
    />
  );
}
