// The history as the provider will accept it. A model call that was aborted or failed can leave an
// assistant message with nothing in it, or tool calls that never got a result; providers refuse both,
// so the next message of the conversation would fail too. Providers also refuse a tool call id used
// twice in one request, and a model or proxy that numbers its calls per turn repeats them.

import { textBlock, type AgentMessage, type AssistantMessage, type ModelMessage, type ToolCall, type ToolResultMessage } from "../messages";
import { toModelMessages } from "../loop/model_messages";
import { OPERATION_ABORTED } from "../loop/tool_execution";

/** The characters the providers allow in a tool call id. */
const CALL_ID_CHARACTERS = /[^A-Za-z0-9_-]/g;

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

/** The id a call is sent under: its own unless another call of the request has it or it has characters the providers refuse. */
function providerCallId(id: string, taken: Set<string>): string {
  const base = id.replace(CALL_ID_CHARACTERS, "_") || "call";
  let sent = base;
  for (let n = 2; taken.has(sent); n++) sent = `${base}_${n}`;
  taken.add(sent);
  return sent;
}

/**
 * The result of a call: the first unused one with its id among the results after its message and before
 * the next assistant message, else the first unused one anywhere (a result can stand after a steering
 * message).
 */
function resultFor(
  call: ToolCall,
  messages: readonly AgentMessage[],
  from: number,
  used: Set<ToolResultMessage>,
): ToolResultMessage | undefined {
  const unused = (m: AgentMessage): m is ToolResultMessage => m.role === "toolResult" && m.toolCallId === call.id && !used.has(m);
  for (let i = from; i < messages.length && messages[i]!.role !== "assistant"; i++) {
    const m = messages[i]!;
    if (unused(m)) return m;
  }
  return messages.find(unused);
}

/**
 * Every assistant message with content, each followed at once by the results of its tool calls in call
 * order (a call without one is answered "Operation aborted"); a result without its call is left out. A
 * call id another call of the request already has is sent, with its result, under a fresh one.
 */
export function toProviderMessages(messages: readonly AgentMessage[]): ModelMessage[] {
  const used = new Set<ToolResultMessage>();
  const taken = new Set<string>();
  const kept: AgentMessage[] = [];
  messages.forEach((message, index) => {
    if (message.role === "toolResult") return;
    if (message.role !== "assistant") {
      kept.push(message);
      return;
    }
    const usable = usableContent(message);
    if (usable.length === 0) return;
    const results: ToolResultMessage[] = [];
    let renamed = false;
    const content = usable.map((block) => {
      if (block.type !== "toolCall") return block;
      const found = resultFor(block, messages, index + 1, used);
      if (found !== undefined) used.add(found);
      const result = found ?? abortedResult(block, message.timestamp);
      const id = providerCallId(block.id, taken);
      if (id === block.id) {
        results.push(result);
        return block;
      }
      renamed = true;
      results.push({ ...result, toolCallId: id });
      return { ...block, id };
    });
    kept.push(!renamed && content.length === message.content.length ? message : { ...message, content });
    kept.push(...results);
  });
  return toModelMessages(kept);
}
