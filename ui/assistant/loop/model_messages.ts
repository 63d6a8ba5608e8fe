// The history as the model is sent it.

import type { AgentMessage, ModelMessage } from "../messages";

export const COMPACTION_SUMMARY_PREFIX =
  "The conversation history before this point was compacted into the following summary:";

export function toModelMessages(messages: readonly AgentMessage[]): ModelMessage[] {
  const out: ModelMessage[] = [];
  for (const message of messages) {
    switch (message.role) {
      case "user":
      case "assistant":
      case "toolResult":
        out.push(message);
        break;
      case "compactionSummary":
        out.push({
          role: "user",
          content: [{ type: "text", text: `${COMPACTION_SUMMARY_PREFIX}\n\n<summary>\n${message.summary}\n</summary>` }],
          timestamp: message.timestamp,
        });
        break;
      default:
        // Records of other kinds stay in the page.
        break;
    }
  }
  return out;
}
