// Runs the tool calls of one assistant message: prepared in order, executed together, results in call order.

import { textBlock, type AgentTool, type AgentToolResult, type ToolCall, type ToolResultMessage } from "../messages";
import type { Emit } from "./agent_events";
import { checkToolArguments, type ArgumentValidator } from "./validate_arguments";

export const OPERATION_ABORTED = "Operation aborted";

export function errorResult(text: string): AgentToolResult {
  return { content: [textBlock(text)], details: {} };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface Outcome {
  result: AgentToolResult;
  isError: boolean;
}

function toolResultMessage(call: ToolCall, { result, isError }: Outcome): ToolResultMessage {
  return {
    role: "toolResult",
    toolCallId: call.id,
    toolName: call.name,
    content: result.content,
    details: result.details,
    isError,
    timestamp: Date.now(),
  };
}

type Prepared = { call: ToolCall; done: Outcome } | { call: ToolCall; tool: AgentTool; args: unknown };

function prepare(call: ToolCall, tools: readonly AgentTool[], validator: ArgumentValidator): Prepared {
  const tool = tools.find((t) => t.name === call.name);
  if (tool === undefined) return { call, done: { result: errorResult(`Tool ${call.name} not found`), isError: true } };
  try {
    const check = checkToolArguments(tool, call.arguments, validator);
    if (!check.ok) return { call, done: { result: errorResult(check.text), isError: true } };
    return { call, tool, args: check.value };
  } catch (error) {
    return { call, done: { result: errorResult(messageOf(error)), isError: true } };
  }
}

export async function executeToolCalls(
  calls: readonly ToolCall[],
  tools: readonly AgentTool[],
  signal: AbortSignal,
  validator: ArgumentValidator,
  emit: Emit,
): Promise<ToolResultMessage[]> {
  const finish = async (call: ToolCall, outcome: Outcome): Promise<Outcome> => {
    await emit({ type: "tool_execution_end", toolCallId: call.id, toolName: call.name, ...outcome });
    return outcome;
  };

  const prepared: Prepared[] = [];
  for (const call of calls) {
    if (signal.aborted) break;
    await emit({ type: "tool_execution_start", toolCallId: call.id, toolName: call.name, args: call.arguments });
    let entry = prepare(call, tools, validator);
    if (!("done" in entry) && signal.aborted) entry = { call, done: { result: errorResult(OPERATION_ABORTED), isError: true } };
    if ("done" in entry) await finish(call, entry.done);
    prepared.push(entry);
  }

  const finished = await Promise.all(
    prepared.map(async (entry): Promise<Outcome> => {
      if ("done" in entry) return entry.done;
      const { call, tool, args } = entry;
      const onUpdate = (partialResult: AgentToolResult) => {
        emit({ type: "tool_execution_update", toolCallId: call.id, toolName: call.name, args: call.arguments, partialResult }).catch(
          (error: unknown) => console.error("[agent] a tool's progress could not be delivered:", error),
        );
      };
      let outcome: Outcome;
      try {
        outcome = { result: await tool.execute(call.id, args, signal, onUpdate), isError: false };
      } catch (error) {
        outcome = { result: errorResult(messageOf(error)), isError: true };
      }
      return finish(call, outcome);
    }),
  );

  const results = finished.map((outcome, i) => toolResultMessage(calls[i]!, outcome));
  // Calls left unprepared after an abort still get a result, so that every call in the history has one.
  for (const call of calls.slice(finished.length)) {
    results.push(toolResultMessage(call, { result: errorResult(OPERATION_ABORTED), isError: true }));
  }
  for (const message of results) {
    await emit({ type: "message_start", message });
    await emit({ type: "message_end", message });
  }
  return results;
}
