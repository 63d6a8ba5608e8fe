// Rebuilds the assistant message from the proxy's wire events, one event at a time.

import { parse as parsePartialJson } from "partial-json";

import type { AssistantMessage, StopReason, Usage } from "../messages";
import type { AssistantMessageEvent } from "./stream_events";

/** A wire event as the proxy sends it on a "data: " line. */
export interface ProxyWireEvent {
  type?: unknown;
  contentIndex?: unknown;
  delta?: unknown;
  contentSignature?: unknown;
  id?: unknown;
  toolName?: unknown;
  reason?: unknown;
  errorMessage?: unknown;
  usage?: unknown;
}

/** A failure that ends the call, with the text the stream's error event carries. */
export class ProxyStreamFailure extends Error {}

const BLOCK_EVENT = /^(text|thinking|toolcall)_(start|delta|end)$/;

/**
 * The block index of a block event: an integer from 0 to the message's current length (one past the end
 * starts a new block). Anything else would make holes in the message, or a message of millions of empty
 * slots that the next call sends back. A tool-call end that finds no tool call is ignored, as before.
 */
function contentIndexOf(wire: ProxyWireEvent, length: number): number {
  const raw = wire.contentIndex === undefined ? 0 : wire.contentIndex;
  if (typeof wire.type !== "string" || !BLOCK_EVENT.test(wire.type)) return 0;
  const integer = typeof raw === "number" && Number.isSafeInteger(raw) && raw >= 0;
  if (integer && (raw <= length || wire.type === "toolcall_end")) return raw;
  throw new ProxyStreamFailure(`Received ${wire.type} with content index ${JSON.stringify(raw) ?? String(raw)}, not an integer from 0 to ${length}`);
}

/** Tool arguments read from possibly incomplete JSON: the whole object, or what the text describes so far. */
export function parseStreamingArguments(text: string): Record<string, unknown> {
  for (const read of [() => JSON.parse(text) as unknown, () => parsePartialJson(text) as unknown]) {
    try {
      const value = read();
      if (value !== null && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
      return {};
    } catch {
      // try the next, more lenient reading
    }
  }
  return {};
}

/**
 * The state of one call's message. `apply` changes the message for a wire event and answers the event for
 * the consumer, or null when nothing is passed on. Blocks are replaced, never changed in place, and every
 * event carries its own copy of the message, so a consumer that reads late still sees the message as it was.
 */
export class ProxyMessageBuilder {
  private readonly argumentTexts = new Map<number, string>();

  constructor(readonly message: AssistantMessage) {}

  apply(wire: ProxyWireEvent): AssistantMessageEvent | null {
    const message = this.message;
    const index = contentIndexOf(wire, message.content.length);
    const delta = typeof wire.delta === "string" ? wire.delta : "";
    const signature = typeof wire.contentSignature === "string" ? wire.contentSignature : undefined;
    const block = message.content[index];
    switch (wire.type) {
      case "start":
        return { type: "start", partial: this.snapshot() };
      case "text_start":
        message.content[index] = { type: "text", text: "" };
        return { type: "text_start", contentIndex: index, partial: this.snapshot() };
      case "text_delta":
        if (block?.type !== "text") throw new ProxyStreamFailure("Received text_delta for non-text content");
        message.content[index] = { ...block, text: block.text + delta };
        return { type: "text_delta", contentIndex: index, delta, partial: this.snapshot() };
      case "text_end":
        if (block?.type !== "text") throw new ProxyStreamFailure("Received text_end for non-text content");
        if (signature !== undefined) message.content[index] = { ...block, textSignature: signature };
        return { type: "text_end", contentIndex: index, content: block.text, partial: this.snapshot() };
      case "thinking_start":
        message.content[index] = { type: "thinking", thinking: "" };
        return { type: "thinking_start", contentIndex: index, partial: this.snapshot() };
      case "thinking_delta":
        if (block?.type !== "thinking") throw new ProxyStreamFailure("Received thinking_delta for non-thinking content");
        message.content[index] = { ...block, thinking: block.thinking + delta };
        return { type: "thinking_delta", contentIndex: index, delta, partial: this.snapshot() };
      case "thinking_end":
        if (block?.type !== "thinking") throw new ProxyStreamFailure("Received thinking_end for non-thinking content");
        if (signature !== undefined) message.content[index] = { ...block, thinkingSignature: signature };
        return { type: "thinking_end", contentIndex: index, content: block.thinking, partial: this.snapshot() };
      case "toolcall_start":
        message.content[index] = {
          type: "toolCall",
          id: typeof wire.id === "string" ? wire.id : "",
          name: typeof wire.toolName === "string" ? wire.toolName : "",
          arguments: {},
        };
        this.argumentTexts.set(index, "");
        return { type: "toolcall_start", contentIndex: index, partial: this.snapshot() };
      case "toolcall_delta": {
        if (block?.type !== "toolCall") throw new ProxyStreamFailure("Received toolcall_delta for non-toolCall content");
        const text = (this.argumentTexts.get(index) ?? "") + delta;
        this.argumentTexts.set(index, text);
        message.content[index] = { ...block, arguments: parseStreamingArguments(text) };
        return { type: "toolcall_delta", contentIndex: index, delta, partial: this.snapshot() };
      }
      case "toolcall_end":
        if (block?.type !== "toolCall") return null;
        this.argumentTexts.delete(index);
        return { type: "toolcall_end", contentIndex: index, toolCall: block, partial: this.snapshot() };
      case "done":
        message.stopReason = stopReasonOf(wire.reason, "stop");
        if (isUsage(wire.usage)) message.usage = wire.usage;
        return { type: "done", reason: message.stopReason, message: this.snapshot() };
      case "error":
        message.stopReason = stopReasonOf(wire.reason, "error");
        message.errorMessage = typeof wire.errorMessage === "string" ? wire.errorMessage : "Unknown error";
        if (isUsage(wire.usage)) message.usage = wire.usage;
        return { type: "error", reason: message.stopReason, error: this.snapshot() };
      default:
        console.warn(`Unhandled proxy event type: ${typeof wire.type === "string" ? wire.type : "unknown"}`);
        return null;
    }
  }

  snapshot(): AssistantMessage {
    return { ...this.message, content: this.message.content.slice() };
  }
}

const STOP_REASONS: readonly StopReason[] = ["stop", "length", "toolUse", "error", "aborted"];

function stopReasonOf(value: unknown, fallback: StopReason): StopReason {
  return STOP_REASONS.includes(value as StopReason) ? (value as StopReason) : fallback;
}

function isUsage(value: unknown): value is Usage {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}
