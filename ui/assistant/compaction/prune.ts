// Pruning: every model request carries the two newest tool results in full and a one-line account of
// each older one. The stored history is never changed.

import type { AgentMessage, ToolCall, ToolResultMessage } from "../messages";

export const KEPT_TOOL_RESULTS = 2;
const SHORT_FORM_CHARS = 30;

type Summariser = (result: ToolResultMessage, text: string, call: ToolCall | undefined) => string | undefined;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

const WHITE_SPACE = /\s/u;

/**
 * The first characters (code points) of a text with its runs of white space collapsed, "…" when cut.
 * Only the head is read: a result can be 50 KB, and this runs for every older result of every request.
 */
function shortForm(toolName: string, text: string): string {
  let head = "";
  let kept = 0;
  let inSpace = false;
  let cut = false;
  for (const char of text) {
    const space = WHITE_SPACE.test(char);
    if (space && inSpace) continue;
    inSpace = space;
    if (kept === SHORT_FORM_CHARS) {
      cut = true;
      break;
    }
    head += space ? " " : char;
    kept++;
  }
  return `${toolName}: ${head}${cut ? "…" : ""}`;
}

function fallbackForm(result: ToolResultMessage, text: string): string {
  const bytes = new TextEncoder().encode(text).length;
  return `${result.toolName}: ${text.length} chars / ${bytes} bytes${result.isError ? " (error)" : ""} [pruned older tool result]`;
}

const SUMMARISERS: Record<string, Summariser> = {
  query_sidecar(result, _text, call) {
    const details = result.details;
    if (!isRecord(details) || !isRecord(details.results)) return undefined;
    const fields = call?.arguments.fields;
    const listed = Array.isArray(fields) && fields.length > 0 ? ` (fields: ${fields.map(String).join(",")})` : "";
    return `query_sidecar: returned envelope for ${Object.keys(details.results).length} files${listed}`;
  },
  organize_files(result) {
    const details = result.details;
    if (!isRecord(details) || !Array.isArray(details.results) || !isRecord(details.preflight)) return undefined;
    const { ready, issues } = details.preflight;
    const state = ready === true ? "ready" : `not-ready (${Array.isArray(issues) ? issues.length : 0} issues)`;
    return `organize_files: ${details.results.length} operations queued for human review (${state})`;
  },
  search_files: (result, text) => shortForm(result.toolName, text),
  grep_file_content: (result, text) => shortForm(result.toolName, text),
  read_file_content(result, text) {
    const details = result.details;
    if (!isRecord(details) || typeof details.fileName !== "string" || details.fileName === "") {
      return shortForm(result.toolName, text);
    }
    const lines = typeof details.totalLines === "number" ? String(details.totalLines) : "?";
    return `read_file_content: ${details.fileName} (${lines} lines)${details.truncated === true ? " (truncated)" : ""}`;
  },
};

/** The one line an older tool result is replaced by. */
export function prunedLine(result: ToolResultMessage, call: ToolCall | undefined): string {
  const text = result.content.map((block) => block.text).join("\n");
  const summarise = SUMMARISERS[result.toolName];
  if (summarise !== undefined) {
    try {
      const line = summarise(result, text, call);
      if (line !== undefined) return line;
    } catch {
      // A result of an unexpected shape is counted instead.
    }
  }
  return fallbackForm(result, text);
}

/**
 * The call each tool result answers: the call with its id in the nearest assistant message before it,
 * else any call with its id (a model can number its calls per turn, so an id can come back).
 */
function callsOfResults(messages: readonly AgentMessage[]): Map<number, ToolCall> {
  const anywhere = new Map<string, ToolCall>();
  for (const message of messages) {
    if (message.role !== "assistant") continue;
    for (const block of message.content) if (block?.type === "toolCall" && !anywhere.has(block.id)) anywhere.set(block.id, block);
  }
  const calls = new Map<number, ToolCall>();
  let latest = new Map<string, ToolCall>();
  messages.forEach((message, index) => {
    if (message.role === "assistant") {
      latest = new Map();
      for (const block of message.content) if (block?.type === "toolCall" && !latest.has(block.id)) latest.set(block.id, block);
    } else if (message.role === "toolResult") {
      const call = latest.get(message.toolCallId) ?? anywhere.get(message.toolCallId);
      if (call !== undefined) calls.set(index, call);
    }
  });
  return calls;
}

/** The history for one model request; the messages given are left as they are. */
export function pruneToolResults(messages: readonly AgentMessage[]): AgentMessage[] {
  const resultAt: number[] = [];
  messages.forEach((message, index) => {
    if (message.role === "toolResult") resultAt.push(index);
  });
  if (resultAt.length <= KEPT_TOOL_RESULTS) return messages.slice();
  const calls = callsOfResults(messages);
  const out = messages.slice();
  for (const index of resultAt.slice(0, -KEPT_TOOL_RESULTS)) {
    const result = messages[index] as ToolResultMessage;
    out[index] = { ...result, content: [{ type: "text", text: prunedLine(result, calls.get(index)) }] };
  }
  return out;
}

/** The run loop's context transform. */
export async function pruneContext(messages: AgentMessage[]): Promise<AgentMessage[]> {
  return pruneToolResults(messages);
}
