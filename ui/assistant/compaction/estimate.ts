// Token estimates of single messages (four characters a token), as the cut point and the size before
// compaction count them.

import type { AgentMessage, AssistantMessage } from "../messages";

function textOf(content: string | readonly { text: string }[]): string {
  return typeof content === "string" ? content : content.map((block) => block.text).join("\n");
}

function messageChars(message: AgentMessage): number {
  switch (message.role) {
    case "user":
      return textOf(message.content).length;
    case "assistant":
      return message.content.reduce((sum, block) => {
        if (block.type === "text") return sum + block.text.length;
        if (block.type === "thinking") return sum + block.thinking.length;
        if (block.type === "toolCall") return sum + block.name.length + JSON.stringify(block.arguments ?? {}).length;
        return sum;
      }, 0);
    case "toolResult":
      return textOf(message.content).length;
    case "compactionSummary":
      return message.summary.length;
    default:
      return 0;
  }
}

export function messageTokens(message: AgentMessage): number {
  return Math.ceil(messageChars(message) / 4);
}

function usageTotal(message: AssistantMessage): number {
  const { totalTokens, input, output, cacheRead, cacheWrite } = message.usage;
  return totalTokens !== 0 ? totalTokens : input + output + cacheRead + cacheWrite;
}

function failed(message: AssistantMessage): boolean {
  return message.stopReason === "error" || message.stopReason === "aborted";
}

/**
 * The context size before compaction over the history the model sees: the provider's count of the
 * last successful model call plus the estimates of everything after it, else the estimates of all.
 */
export function tokensBefore(visible: readonly AgentMessage[]): number {
  for (let i = visible.length - 1; i >= 0; i--) {
    const message = visible[i]!;
    if (message.role !== "assistant" || failed(message) || usageTotal(message) === 0) continue;
    return visible.slice(i + 1).reduce((sum, m) => sum + messageTokens(m), usageTotal(message));
  }
  return visible.reduce((sum, m) => sum + messageTokens(m), 0);
}
