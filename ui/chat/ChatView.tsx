// One conversation: its file bank above, the transcript, and the input with its toolbar.

import { useCallback, useEffect, useMemo } from "react";

import { isNativeShell } from "../bridge";
import { useAgent } from "../assistant/chat/useAgent";
import type { ChatSnapshotAccess } from "../assistant/chat/chat_session";
import type { AgentMessage } from "../assistant/messages";
import { STOP_CARD_TOOL } from "../assistant/chat/context_meter";
import { useModelRegistry } from "../assistant/models/load_model_registry";
import { backend } from "../core/backend/client";
import { hasActiveWork } from "../file-bank/queries";
import { ChatInput } from "./ChatInput";
import { CardScopeProvider, type PlanSelectionKeeper } from "./cards/card_scope";
import type { ToolInteraction } from "../assistant/cards/registry";
import type { ChatFileBank } from "./chat_file_bank";
import type { NamingSettings } from "../domain/naming";
import { MessageList } from "./MessageList";
import { deriveTranscript, type ReviewStates } from "./transcript";
import "./chat.css";

export interface ChatViewProps {
  conversationId: string;
  orgId: string | null;
  snapshots: ChatSnapshotAccess;
  fileBank: ChatFileBank;
  /** The first message of a new conversation, for its tab's label. */
  onFirstMessage?(text: string): void;
  /** Review states of proposal cards, by tool call id. */
  reviews?: ReviewStates;
  /** Handlers of proposal cards' interactions, by tool name. */
  proposalHandlers?: Readonly<Record<string, ProposalHandler>>;
  delimiter?: string;
  /** The organisation's naming settings, by which plan cards judge their names. */
  namingSettings?: NamingSettings | undefined;
  /** Where the conversation keeps its plan cards' rows between showings. */
  planSelections?: PlanSelectionKeeper | undefined;
  /** For tests; in the window the native side is ready when the shell's bridge is there. */
  nativeReady?: boolean;
}

/** Handles a proposal card's interaction; `messages` is the conversation as it stands. */
export type ProposalHandler = (toolCallId: string, data: Record<string, unknown>, messages: readonly AgentMessage[]) => void;

const registrySources = () => ({ client: backend() });

export function ChatView(props: ChatViewProps) {
  const registry = useModelRegistry(registrySources);
  const agent = useAgent({
    conversationId: props.conversationId,
    orgId: props.orgId,
    fileBankState: props.fileBank.state,
    snapshots: props.snapshots,
    initialModelId: registry.defaultModelId,
    ...(props.delimiter !== undefined ? { delimiter: props.delimiter } : {}),
    ...(props.onFirstMessage !== undefined ? { onFirstMessage: props.onFirstMessage } : {}),
  });
  const nativeReady = props.nativeReady ?? isNativeShell();

  // Every conversation runs in organise mode.
  const { setMode, ready } = agent;
  useEffect(() => {
    if (ready) setMode("organize");
  }, [ready, setMode]);

  const transcript = useMemo(
    () => deriveTranscript(agent.messages, agent.streamingMessage, props.reviews),
    // The session's lists change in place; its revision says when.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the lists are read at each revision
    [agent.revision, props.reviews],
  );

  const { continueWithExtendedBudget, isStreaming, messages } = agent;
  const onInteraction = useCallback<ToolInteraction>(
    (toolCallId, toolName, data) => {
      if (toolCallId === undefined || typeof data !== "object" || data === null || Array.isArray(data)) return;
      const record = data as Record<string, unknown>;
      if (toolName === STOP_CARD_TOOL) {
        if (record["action"] === "continue" && !isStreaming) void continueWithExtendedBudget();
        return;
      }
      props.proposalHandlers?.[toolName]?.(toolCallId, record, messages);
    },
    [continueWithExtendedBudget, isStreaming, props.proposalHandlers, messages],
  );

  const sendBlocked = hasActiveWork(props.fileBank.state.entries);
  return (
    <section className="chat-view" data-conversation-id={agent.conversationId}>
      {props.fileBank.panel}
      <CardScopeProvider grantScope={props.conversationId} namingSettings={props.namingSettings} selections={props.planSelections}>
        <MessageList messages={transcript} chatStreaming={agent.isStreaming} onInteraction={onInteraction} />
      </CardScopeProvider>
      <ChatInput
        value={agent.input}
        onChange={agent.setInput}
        onSend={(text) => void agent.handleSubmit(text)}
        onStop={agent.stop}
        isLoading={agent.isLoading}
        disabled={!nativeReady || !agent.ready}
        sendBlocked={sendBlocked}
        hasQueuedMessages={agent.hasQueuedMessages}
        mode={agent.mode}
        onModeChange={agent.setMode}
        models={registry.models}
        modelId={agent.selectedModelId}
        onModelChange={agent.setSelectedModelId}
        showMeter={agent.messages.length > 0}
        contextUsed={agent.contextUsed}
        contextTotal={agent.contextTotal}
        fileBankEnabled={props.fileBank.enabled}
        onAddFiles={props.fileBank.addFiles}
        onAddFolder={props.fileBank.addFolder}
      />
    </section>
  );
}
