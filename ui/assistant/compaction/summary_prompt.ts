// The texts of a summary request: the summariser's instructions, the checkpoint format it must follow,
// and the conversation written out as plain paragraphs.

import type { AgentMessage } from "../messages";

export const SUMMARY_SYSTEM_PROMPT =
  "You are a context summarization assistant. Your task is to read a conversation between a user and an AI coding assistant, then produce a structured summary following the exact format specified.\n\n" +
  "Do NOT continue the conversation. Do NOT respond to any questions in the conversation. ONLY output the structured summary.";

export const CHECKPOINT_FORMAT = [
  "## Goal",
  "[What is the user trying to accomplish? Can be multiple items if the session covers different tasks.]",
  "",
  "## Constraints & Preferences",
  "- [Any constraints, preferences, or requirements mentioned by user]",
  '- [Or "(none)" if none were mentioned]',
  "",
  "## Progress",
  "### Done",
  "- [x] [Completed tasks/changes]",
  "",
  "### In Progress",
  "- [ ] [Current work]",
  "",
  "### Blocked",
  "- [Issues preventing progress, if any]",
  "",
  "## Key Decisions",
  "- **[Decision]**: [Brief rationale]",
  "",
  "## Next Steps",
  "1. [Ordered list of what should happen next]",
  "",
  "## Critical Context",
  "- [Any data, examples, or references needed to continue]",
  '- [Or "(none)" if not applicable]',
].join("\n");

export const SUMMARY_INSTRUCTION =
  "The messages above are a conversation to summarize. Create a structured context checkpoint summary that another LLM will use to continue the work.";

export const SUMMARY_CLOSING = "Keep each section concise. Preserve exact file paths and error messages.";

/** Appended to every checkpoint: what matters in this workspace, whatever the summariser thought. */
export const WORKSPACE_NOTE =
  "This is a document and bookkeeping workspace (Ondrel). Emphasize folder paths, file bank context, organize/rename proposals the user accepted or rejected, PDF edits awaiting approval, and any explicit user constraints. Ignore coding-assistant tropes unless the user asked for code.";

export const SPLIT_TURN_HEADING = "**Turn Context (split turn):**";

export const TOOL_RESULT_CHARS = 2_000;

function jsonOf(value: unknown): string {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? "[unserializable]" : text;
  } catch {
    return "[unserializable]";
  }
}

function joinedText(content: string | readonly { text: string }[]): string {
  return typeof content === "string" ? content : content.map((block) => block.text).join("\n");
}

function toolResultText(text: string): string {
  if (text.length <= TOOL_RESULT_CHARS) return text;
  return `${text.slice(0, TOOL_RESULT_CHARS)}\n\n[... ${text.length - TOOL_RESULT_CHARS} more characters truncated]`;
}

function paragraphsOf(message: AgentMessage): string[] {
  switch (message.role) {
    case "user": {
      const text = joinedText(message.content);
      return text === "" ? [] : [`[User]: ${text}`];
    }
    case "assistant": {
      const out: string[] = [];
      const thinking = message.content.flatMap((b) => (b?.type === "thinking" ? [b.thinking] : []));
      const texts = message.content.flatMap((b) => (b?.type === "text" ? [b.text] : []));
      const calls = message.content.flatMap((b) =>
        b?.type === "toolCall"
          ? [`${b.name}(${Object.entries(b.arguments ?? {}).map(([key, value]) => `${key}=${jsonOf(value)}`).join(", ")})`]
          : [],
      );
      if (thinking.length > 0) out.push(`[Assistant thinking]: ${thinking.join("\n")}`);
      if (texts.length > 0) out.push(`[Assistant]: ${texts.join("\n")}`);
      if (calls.length > 0) out.push(`[Assistant tool calls]: ${calls.join("; ")}`);
      return out;
    }
    case "toolResult":
      return [`[Tool result]: ${toolResultText(joinedText(message.content))}`];
    default:
      return [];
  }
}

export function serializeConversation(messages: readonly AgentMessage[]): string {
  return messages.flatMap(paragraphsOf).join("\n\n");
}

/** The one user message of a summary request. */
export function summaryUserText(messages: readonly AgentMessage[], previousSummary: string | undefined): string {
  const previous = previousSummary !== undefined ? `<previous-summary>\n${previousSummary}\n</previous-summary>\n\n` : "";
  return (
    `<conversation>\n${serializeConversation(messages)}\n</conversation>\n\n` +
    previous +
    `${SUMMARY_INSTRUCTION}\n\nUse this EXACT format:\n\n${CHECKPOINT_FORMAT}\n\n${SUMMARY_CLOSING}`
  );
}

/** The checkpoint stored in the history: the summaries as the model wrote them, then the workspace note. */
export function checkpointText(mainSummary: string, turnPrefixSummary: string | undefined): string {
  const body =
    turnPrefixSummary === undefined ? mainSummary : `${mainSummary}\n\n---\n\n${SPLIT_TURN_HEADING}\n\n${turnPrefixSummary}`;
  return `${body}\n\n${WORKSPACE_NOTE}`;
}
