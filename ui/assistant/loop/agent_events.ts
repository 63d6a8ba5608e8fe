// The run loop's events, in the order a run delivers them.

import type { AgentMessage, AgentToolResult, AssistantMessage, ToolResultMessage } from "../messages";
import type { AssistantMessageEvent } from "../proxy/stream_events";

export type AgentEvent =
  | { type: "agent_start" }
  | { type: "turn_start" }
  | { type: "message_start"; message: AgentMessage }
  | { type: "message_update"; message: AssistantMessage; assistantMessageEvent: AssistantMessageEvent }
  | { type: "message_end"; message: AgentMessage }
  | { type: "tool_execution_start"; toolCallId: string; toolName: string; args: unknown }
  | { type: "tool_execution_update"; toolCallId: string; toolName: string; args: unknown; partialResult: AgentToolResult }
  | { type: "tool_execution_end"; toolCallId: string; toolName: string; result: AgentToolResult; isError: boolean }
  | { type: "turn_end"; message: AssistantMessage; toolResults: ToolResultMessage[] }
  | { type: "agent_end"; messages: AgentMessage[] };

export type AgentListener = (event: AgentEvent, signal: AbortSignal) => void | Promise<void>;

export type Emit = (event: AgentEvent) => Promise<void>;
