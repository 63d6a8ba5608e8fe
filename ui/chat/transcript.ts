// The transcript as the chat shows it, derived from the assistant's history: tool results folded into
// their calls, failures without content hidden, summaries as one-line notices, proposals as objects.

import type { ToolCallState } from "../assistant/cards/registry";
import type { AgentMessage, AssistantMessage, ToolResultMessage, UserMessage } from "../assistant/messages";

export type DisplayPart =
  | { type: "text"; content: string }
  | { type: "thinking"; content: string }
  | { type: "tool-call"; toolCallId: string; name: string; input: Record<string, unknown>; output: unknown; state: ToolCallState }
  | { type: "loader" }
  | { type: "compaction-notice"; content: string }
  | { type: "image"; content: string; name: string };

export interface DisplayMessage {
  id: string;
  role: "user" | "assistant";
  parts: DisplayPart[];
  /** The message is the one being streamed right now. */
  streaming: boolean;
}

export const COMPACTION_NOTICE_CHARS = 220;

type ShapeCheck = (value: Record<string, unknown>) => boolean;

const isText = (value: unknown): value is string => typeof value === "string";

/** Tools whose result text is a proposal object the chat shows as a card. */
const PROPOSAL_SHAPES = new Map<string, ShapeCheck>([
  [
    "edit_pdf",
    (v) => isText(v["message"]) && (v["pickedRoot"] === undefined || isText(v["pickedRoot"])) && Array.isArray(v["operations"]) && Array.isArray(v["validation"]),
  ],
  [
    "organize_files",
    (v) =>
      isText(v["message"]) &&
      Array.isArray(v["results"]) &&
      (v["results"] as unknown[]).every((r) => typeof r === "object" && r !== null && isText((r as { status?: unknown }).status)),
  ],
]);

/** Fields of a proposal's review that the page may hold for a tool call. */
const REVIEW_FIELDS: Readonly<Record<string, readonly string[]>> = {
  edit_pdf: ["userReview", "execution"],
  organize_files: ["userReview", "execution", "manualTakeoverActive"],
};

/** Per tool call id: the review state the page recorded for a proposal card. */
export type ReviewStates = ReadonlyMap<string, Record<string, unknown>>;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function resultOutput(result: ToolResultMessage): unknown {
  const text = result.content.map((block) => block.text).join("\n");
  if (text.trim() !== "" || result.details === undefined || result.details === null) return text;
  return typeof result.details === "string" ? result.details : JSON.stringify(result.details);
}

function proposalOutput(name: string, output: unknown, isError: boolean, review: Record<string, unknown> | undefined): unknown {
  const shape = PROPOSAL_SHAPES.get(name);
  if (shape === undefined || isError) return output;
  let value: unknown = output;
  if (typeof output === "string") {
    try {
      value = JSON.parse(output);
    } catch {
      return output;
    }
  }
  if (!isRecord(value)) return output;
  const stored = isRecord(value["toolResult"]) ? value : undefined;
  const proposal = stored !== undefined ? (stored["toolResult"] as Record<string, unknown>) : value;
  if (!shape(proposal)) return output;
  if (stored === undefined && review === undefined) return proposal;
  const merged: Record<string, unknown> = { toolResult: proposal };
  for (const field of REVIEW_FIELDS[name] ?? []) {
    const fromPage = review?.[field];
    const fromOutput = stored?.[field];
    if (fromPage !== undefined) merged[field] = fromPage;
    else if (fromOutput !== undefined) merged[field] = fromOutput;
  }
  return merged;
}

function userParts(message: UserMessage): DisplayPart[] {
  if (typeof message.content === "string") return message.content === "" ? [] : [{ type: "text", content: message.content }];
  return message.content.filter((block) => block.type === "text" && block.text !== "").map((block) => ({ type: "text", content: block.text }));
}

function assistantParts(message: AssistantMessage, results: ReadonlyMap<string, ToolResultMessage>, reviews: ReviewStates): DisplayPart[] {
  const parts: DisplayPart[] = [];
  const push = (part: DisplayPart) => {
    const last = parts[parts.length - 1];
    if (part.type === "thinking" && last?.type === "thinking") last.content = `${last.content}\n${part.content}`;
    else if (part.type === "loader" && last?.type === "loader") return;
    else parts.push(part);
  };
  for (const block of message.content) {
    if (block.type === "text") {
      if (block.text !== "") push({ type: "text", content: block.text });
    } else if (block.type === "thinking") {
      if (block.thinking !== "") push({ type: "thinking", content: block.thinking });
    } else if (block.type === "toolCall") {
      const result = results.get(block.id);
      const state: ToolCallState = result === undefined ? "input-complete" : result.isError ? "error" : "completed";
      const raw = result === undefined ? undefined : resultOutput(result);
      push({
        type: "tool-call",
        toolCallId: block.id,
        name: block.name,
        input: block.arguments ?? {},
        output: result === undefined ? undefined : proposalOutput(block.name, raw, result.isError, reviews.get(block.id)),
        state,
      });
    }
  }
  if (parts.length === 0) push({ type: "loader" });
  return parts;
}

function hasContent(message: AssistantMessage): boolean {
  return message.content.some(
    (block) => (block.type === "text" && block.text !== "") || (block.type === "thinking" && block.thinking !== "") || block.type === "toolCall",
  );
}

function summaryNotice(summary: string): string {
  return summary.length > COMPACTION_NOTICE_CHARS ? `${summary.slice(0, COMPACTION_NOTICE_CHARS)}…` : summary;
}

/** The display messages of a history, with the streaming message (when there is one) at the end. */
export function deriveTranscript(
  messages: readonly AgentMessage[],
  streamingMessage?: AgentMessage,
  reviews: ReviewStates = new Map(),
): DisplayMessage[] {
  const all = streamingMessage !== undefined ? [...messages, streamingMessage] : messages;
  const out: Omit<DisplayMessage, "id">[] = [];

  let group: AgentMessage[] = [];
  const flush = () => {
    const results = new Map<string, ToolResultMessage>();
    for (const message of group) if (message.role === "toolResult") results.set(message.toolCallId, message);
    for (const message of group) {
      const streaming = message === streamingMessage;
      if (message.role === "user") {
        const parts = userParts(message);
        if (parts.length > 0) out.push({ role: "user", parts, streaming });
      } else if (message.role === "assistant") {
        const failedEmpty = message.stopReason === "error" && (message.errorMessage ?? "") !== "" && !hasContent(message);
        if (!failedEmpty) out.push({ role: "assistant", parts: assistantParts(message, results, reviews), streaming });
      }
    }
    group = [];
  };

  for (const message of all) {
    if (message.role === "compactionSummary") {
      flush();
      out.push({ role: "assistant", parts: [{ type: "compaction-notice", content: summaryNotice(message.summary) }], streaming: false });
    } else {
      group.push(message);
    }
  }
  flush();
  return out.map((message, index) => ({ id: `msg-${index}`, ...message }));
}

/** The raw Markdown of an assistant message: its text parts joined by line breaks. */
export function rawMarkdownOf(message: DisplayMessage): string {
  return message.parts.flatMap((part) => (part.type === "text" ? [part.content] : [])).join("\n");
}
