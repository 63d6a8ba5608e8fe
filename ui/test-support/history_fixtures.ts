// Small builders of conversation histories for the compaction tests. A size is in estimated tokens
// (four characters each), so a test can say where the cut must fall.

import { zeroUsage, type AgentMessage, type AssistantMessage, type ToolCall, type ToolResultMessage, type UserMessage } from "../assistant/messages";

export function sized(tokens: number, letter = "x"): string {
  return letter.repeat(tokens * 4);
}

export function user(text: string): UserMessage {
  return { role: "user", content: [{ type: "text", text }], timestamp: 1 };
}

export function assistant(text: string, extra: Partial<AssistantMessage> = {}): AssistantMessage {
  return {
    role: "assistant",
    content: text === "" ? [] : [{ type: "text", text }],
    api: "anthropic-messages",
    provider: "anthropic",
    model: "claude-sonnet-4-6",
    usage: zeroUsage(),
    stopReason: "stop",
    timestamp: 2,
    ...extra,
  };
}

export function callingTool(id: string, name: string, args: Record<string, unknown>, text = ""): AssistantMessage {
  const call: ToolCall = { type: "toolCall", id, name, arguments: args };
  return assistant("", { content: [...(text !== "" ? [{ type: "text" as const, text }] : []), call], stopReason: "toolUse" });
}

export function toolResult(toolCallId: string, toolName: string, text: string, details: unknown = {}, isError = false): ToolResultMessage {
  return { role: "toolResult", toolCallId, toolName, content: [{ type: "text", text }], details, isError, timestamp: 3 };
}

export function summaryMessage(summary: string, tokensBefore = 1): AgentMessage {
  return { role: "compactionSummary", summary, tokensBefore, timestamp: 0 };
}

/** Ids "id-1", "id-2", … in order. */
export function counterIds(prefix = "id"): () => string {
  let n = 0;
  return () => `${prefix}-${++n}`;
}
