// How much of the model's window the conversation fills: the provider's count of the last request,
// or the page's own estimate (four characters a token) when that is missing or already out of date.

import type { AgentMessage, AgentTool, AssistantMessage } from "../messages";

export const STOP_CARD_TOOL = "_agent_circuit_breaker_stop";

function messageChars(message: AgentMessage): number {
  switch (message.role) {
    case "compactionSummary":
      return message.summary.length + 1;
    case "user":
      return typeof message.content === "string"
        ? message.content.length
        : message.content.map((block) => block.text).join("\n").length;
    case "assistant":
      return message.content.reduce((sum, block) => {
        if (block.type === "text") return sum + block.text.length;
        if (block.type === "thinking") return sum + block.thinking.length;
        return sum + JSON.stringify({ name: block.name, arguments: block.arguments }).length;
      }, 0);
    case "toolResult":
      return message.content.map((block) => block.text).join("\n").length;
    default:
      return 0;
  }
}

/** The history from its latest summary on, as the model sees it. */
function visibleHistory(messages: readonly AgentMessage[]): readonly AgentMessage[] {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i]!.role === "compactionSummary") return messages.slice(i);
  return messages;
}

export function estimateContextTokens(systemPrompt: string, messages: readonly AgentMessage[], tools: readonly AgentTool[]): number {
  const historyChars = visibleHistory(messages).reduce((sum, m) => sum + messageChars(m), systemPrompt.length + 1);
  const toolChars = tools.reduce((sum, t) => sum + t.name.length + 1 + t.description.length + 1 + JSON.stringify(t.parameters).length + 1, 0);
  return Math.ceil(historyChars / 4) + Math.ceil(toolChars / 4);
}

function isStopCard(message: AssistantMessage): boolean {
  return message.content.some((block) => block.type === "toolCall" && block.name === STOP_CARD_TOOL);
}

function reportedContext(messages: readonly AgentMessage[]): { tokens: number; index: number } | undefined {
  for (let i = messages.length - 1; i >= 0; i--) {
    const message = messages[i]!;
    if (message.role !== "assistant" || isStopCard(message)) continue;
    const { input, cacheRead, cacheWrite, output } = message.usage;
    if (input === 0 && cacheRead === 0 && cacheWrite === 0 && output === 0) continue;
    return { tokens: input + cacheRead + cacheWrite, index: i };
  }
  return undefined;
}

export interface ContextMeterInput {
  systemPrompt: string;
  messages: readonly AgentMessage[];
  streamingMessage?: AgentMessage | undefined;
  tools: readonly AgentTool[];
  isStreaming: boolean;
}

export function contextUsed({ systemPrompt, messages, streamingMessage, tools, isStreaming }: ContextMeterInput): number {
  const all = streamingMessage !== undefined ? [...messages, streamingMessage] : messages;
  const estimate = estimateContextTokens(systemPrompt, all, tools);
  const reported = reportedContext(messages);
  if (reported === undefined) return estimate;
  if (isStreaming || reported.index < all.length - 1) return Math.max(reported.tokens, estimate);
  return reported.tokens;
}
