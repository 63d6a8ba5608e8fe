// The assistant's message records. The same records travel to the model proxy, so field names are a wire format.

import type { Static, TSchema } from "@sinclair/typebox";

export interface TextContent {
  type: "text";
  text: string;
  textSignature?: string;
}

export interface ThinkingContent {
  type: "thinking";
  thinking: string;
  thinkingSignature?: string;
}

export interface ToolCall {
  type: "toolCall";
  id: string;
  name: string;
  arguments: Record<string, unknown>;
}

export type AssistantContent = TextContent | ThinkingContent | ToolCall;

export type StopReason = "stop" | "length" | "toolUse" | "error" | "aborted";

export interface UsageCost {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
  total: number;
}

export interface Usage {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
  totalTokens: number;
  cost: UsageCost;
}

/** The identity strings of a model, as the proxy and the assistant messages carry them. */
export interface ModelIdentity {
  id: string;
  api: string;
  provider: string;
}

/** A model descriptor as the assistant uses it. */
export interface AgentModel extends ModelIdentity {
  maxTokens?: number;
  contextWindow?: number;
}

export interface UserMessage {
  role: "user";
  content: string | TextContent[];
  timestamp: number;
}

export interface AssistantMessage {
  role: "assistant";
  content: AssistantContent[];
  api: string;
  provider: string;
  model: string;
  usage: Usage;
  stopReason: StopReason;
  errorMessage?: string;
  timestamp: number;
}

export interface ToolResultMessage {
  role: "toolResult";
  toolCallId: string;
  toolName: string;
  content: TextContent[];
  details: unknown;
  isError: boolean;
  timestamp: number;
}

export interface CompactionSummaryMessage {
  role: "compactionSummary";
  summary: string;
  tokensBefore: number;
  timestamp: number;
}

export type AgentMessage = UserMessage | AssistantMessage | ToolResultMessage | CompactionSummaryMessage;

/** What the model is sent: the history without the page's own kinds of record. */
export type ModelMessage = UserMessage | AssistantMessage | ToolResultMessage;

export interface AgentToolResult {
  content: TextContent[];
  details: unknown;
}

export type ToolProgress = (partialResult: AgentToolResult) => void;

export interface AgentTool<Parameters extends TSchema = TSchema> {
  name: string;
  label: string;
  description: string;
  parameters: Parameters;
  /** Throwing is the tool's way to fail; the message becomes the error result the model sees. */
  execute(
    toolCallId: string,
    args: Static<Parameters>,
    signal: AbortSignal,
    onUpdate: ToolProgress,
  ): Promise<AgentToolResult>;
}

export function zeroUsage(): Usage {
  return {
    input: 0,
    output: 0,
    cacheRead: 0,
    cacheWrite: 0,
    totalTokens: 0,
    cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 },
  };
}

export function textBlock(text: string): TextContent {
  return { type: "text", text };
}

/** An assistant message made by the page itself (no model produced it): zero usage, timestamp now. */
export function pageAssistantMessage(
  model: ModelIdentity,
  content: AssistantContent[],
  stopReason: StopReason,
  errorMessage?: string,
): AssistantMessage {
  return {
    role: "assistant",
    content,
    api: model.api,
    provider: model.provider,
    model: model.id,
    usage: zeroUsage(),
    stopReason,
    ...(errorMessage !== undefined ? { errorMessage } : {}),
    timestamp: Date.now(),
  };
}

export function toolCallsOf(message: AssistantMessage): ToolCall[] {
  return message.content.filter((block): block is ToolCall => block?.type === "toolCall");
}
