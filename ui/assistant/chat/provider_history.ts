// The history as the provider will accept it. A model call that was aborted or failed can leave an
// assistant message with nothing in it, or tool calls that never got a result; providers refuse both,
// so the next message of the conversation would fail too.

import type { AgentMessage, AssistantMessage, ModelMessage } from "../messages";
import { toModelMessages } from "../loop/model_messages";

function answeredToolCalls(messages: readonly AgentMessage[]): Set<string> {
  const answered = new Set<string>();
  for (const message of messages) if (message.role === "toolResult") answered.add(message.toolCallId);
  return answered;
}

/** Drops empty blocks; an interrupted message also loses its tool calls that never got a result. */
function usableContent(message: AssistantMessage, answered: ReadonlySet<string>): AssistantMessage["content"] {
  const interrupted = message.stopReason === "error" || message.stopReason === "aborted";
  return message.content.filter((block) => {
    if (block === null || typeof block !== "object") return false;
    if (block.type === "text") return block.text.trim() !== "";
    if (block.type === "thinking") return block.thinking.trim() !== "";
    return !interrupted || answered.has(block.id);
  });
}

export function toProviderMessages(messages: readonly AgentMessage[]): ModelMessage[] {
  const answered = answeredToolCalls(messages);
  const kept: AgentMessage[] = [];
  for (const message of messages) {
    if (message.role !== "assistant") {
      kept.push(message);
      continue;
    }
    const content = usableContent(message, answered);
    if (content.length === 0) continue;
    kept.push(content.length === message.content.length ? message : { ...message, content });
  }
  return toModelMessages(kept);
}
