// The form in which a conversation's messages are held while its tab is not shown: reasoning is dropped
// and long tool output is cut, except where a card is rebuilt from the whole result text.

export const STORED_TEXT_LIMIT = 2_000;
export const STORED_DRAFT_LIMIT = 50_000;
export const STORAGE_TRUNCATION_MARKER = "\n…[truncated for storage]";

/**
 * Tool results whose text a card parses back into a proposal or a stop notice: cut, they would no longer
 * parse and the card would lose its operations after a tab switch.
 */
export const UNCUT_TOOL_RESULTS: ReadonlySet<string> = new Set(["edit_pdf", "organize_files", "_agent_circuit_breaker_stop"]);

/** The shape of a conversation message that this form relies on; other fields pass through. */
export interface StorableMessage {
  role: string;
  content?: unknown;
  toolName?: string;
  details?: unknown;
}

export function cutForStorage(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit) + STORAGE_TRUNCATION_MARKER : text;
}

const isBlock = (value: unknown): value is { type?: unknown; text?: unknown } => typeof value === "object" && value !== null;

function storedToolResult<M extends StorableMessage>(message: M): M {
  if (message.toolName !== undefined && UNCUT_TOOL_RESULTS.has(message.toolName)) return message;
  const { details: _details, ...rest } = message;
  const content = Array.isArray(message.content)
    ? message.content.map((block: unknown) =>
        isBlock(block) && block.type === "text" && typeof block.text === "string"
          ? { ...block, text: cutForStorage(block.text, STORED_TEXT_LIMIT) }
          : block,
      )
    : message.content;
  return { ...rest, content } as M;
}

export function toStoredMessage<M extends StorableMessage>(message: M): M {
  if (message.role === "assistant" && Array.isArray(message.content)) {
    return { ...message, content: message.content.filter((block: unknown) => !(isBlock(block) && block.type === "thinking")) };
  }
  if (message.role === "toolResult") return storedToolResult(message);
  return message;
}

export function toStoredMessages<M extends StorableMessage>(messages: readonly M[]): M[] {
  return messages.map(toStoredMessage);
}

export const toStoredDraft = (draft: string) => cutForStorage(draft, STORED_DRAFT_LIMIT);
