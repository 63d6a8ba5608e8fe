// The history as the provider will accept it. A model call that was aborted or failed can leave an
// assistant message with nothing in it, or tool calls that never got a result; providers refuse both,
// so the next message of the conversation would fail too.

import { textBlock, type AgentMessage, type AssistantMessage, type ModelMessage, type ToolCall, type ToolResultMessage } from "../messages";
import { toModelMessages } from "../loop/model_messages";
import { OPERATION_ABORTED } from "../loop/tool_execution";

/** The first result of each tool call, wherever it stands. */
function resultsByCall(messages: readonly AgentMessage[]): Map<string, ToolResultMessage> {
  const results = new Map<string, ToolResultMessage>();
  for (const message of messages) {
    if (message.role === "toolResult" && !results.has(message.toolCallId)) results.set(message.toolCallId, message);
  }
  return results;
}

/** Drops blocks without content; tool calls stay, they are answered below. */
function usableContent(message: AssistantMessage): AssistantMessage["content"] {
  return message.content.filter((block) => {
    if (block === null || typeof block !== "object") return false;
    if (block.type === "text") return block.text.trim() !== "";
    if (block.type === "thinking") return block.thinking.trim() !== "";
    return block.type === "toolCall";
  });
}

function abortedResult(call: ToolCall, timestamp: number): ToolResultMessage {
  return {
    role: "toolResult",
    toolCallId: call.id,
    toolName: call.name,
    content: [textBlock(OPERATION_ABORTED)],
    details: {},
    isError: true,
    timestamp,
  };
}

/**
 * Every assistant message with content, each followed at once by the results of its tool calls in call
 * order (a call without one is answered "Operation aborted"); a result without its call is left out.
 */
export function toProviderMessages(messages: readonly AgentMessage[]): ModelMessage[] {
  const results = resultsByCall(messages);
  const kept: AgentMessage[] = [];
  const used = new Set<string>();
  for (const message of messages) {
    if (message.role === "toolResult") continue;
    if (message.role !== "assistant") {
      kept.push(message);
      continue;
    }
    const content = usableContent(message);
    if (content.length === 0) continue;
    kept.push(content.length === message.content.length ? message : { ...message, content });
    for (const block of content) {
      if (block.type !== "toolCall" || used.has(block.id)) continue;
      used.add(block.id);
      kept.push(results.get(block.id) ?? abortedResult(block, message.timestamp));
    }
  }
  return toModelMessages(kept);
}
