// One run: turns of a model call and the tool calls it asks for, until the model stops asking and no
// steering message waits.

import {
  pageAssistantMessage,
  textBlock,
  toolCallsOf,
  type AgentMessage,
  type AgentModel,
  type AgentTool,
  type AssistantMessage,
  type ModelMessage,
  type ToolResultMessage,
  type UserMessage,
} from "../messages";
import type { AssistantMessageEventStream } from "../proxy/stream_events";
import type { Emit } from "./agent_events";
import { executeToolCalls } from "./tool_execution";
import type { ArgumentValidator } from "./validate_arguments";

export const STREAM_ENDED_WITHOUT_MESSAGE = "Model stream ended without a final message";

export interface ModelCallContext {
  systemPrompt: string;
  messages: ModelMessage[];
  tools: readonly AgentTool[];
}

export interface ModelCallOptions {
  signal: AbortSignal;
  transport: "auto";
  reasoning?: string;
}

export type StreamFunction = (
  model: AgentModel,
  context: ModelCallContext,
  options: ModelCallOptions,
) => AssistantMessageEventStream | Promise<AssistantMessageEventStream>;

export type ContextTransform = (messages: AgentMessage[], signal: AbortSignal) => Promise<AgentMessage[]>;

export interface RunSetup {
  systemPrompt: string;
  model: AgentModel;
  thinkingLevel: string;
  tools: readonly AgentTool[];
  /** The history before the run; the loop keeps its own copy. */
  history: readonly AgentMessage[];
  prompt: UserMessage;
  signal: AbortSignal;
  streamFn: StreamFunction;
  transformContext?: ContextTransform;
  convertToModel: (messages: AgentMessage[]) => ModelMessage[] | Promise<ModelMessage[]>;
  validator: ArgumentValidator;
  /** The oldest queued steering message, taken from the queue; none when it is empty. */
  takeSteering: () => UserMessage | undefined;
  emit: Emit;
}

async function modelCall(setup: RunSetup, history: AgentMessage[]): Promise<AssistantMessage> {
  const { signal, emit } = setup;
  const transformed = setup.transformContext ? await setup.transformContext(history.slice(), signal) : history.slice();
  const messages = await setup.convertToModel(transformed);
  const stream = await setup.streamFn(
    setup.model,
    { systemPrompt: setup.systemPrompt, messages, tools: setup.tools },
    { signal, transport: "auto", ...(setup.thinkingLevel !== "off" ? { reasoning: setup.thinkingLevel } : {}) },
  );

  let partialAt = -1;
  const finish = async (final: AssistantMessage) => {
    if (partialAt >= 0) history[partialAt] = final;
    else {
      history.push(final);
      await emit({ type: "message_start", message: { ...final } });
    }
    await emit({ type: "message_end", message: final });
    return final;
  };

  for await (const event of stream) {
    switch (event.type) {
      case "start":
        partialAt = history.push(event.partial) - 1;
        await emit({ type: "message_start", message: { ...event.partial } });
        break;
      case "done":
      case "error":
        return finish(await stream.result());
      default:
        if (partialAt >= 0) history[partialAt] = event.partial;
        await emit({ type: "message_update", message: { ...event.partial }, assistantMessageEvent: event });
        break;
    }
  }
  // A stream that closed without its final event must not leave the run waiting.
  const last = partialAt >= 0 ? (history[partialAt] as AssistantMessage) : undefined;
  const reason = signal.aborted ? "aborted" : "error";
  return finish(
    last !== undefined
      ? { ...last, stopReason: reason, errorMessage: STREAM_ENDED_WITHOUT_MESSAGE }
      : pageAssistantMessage(setup.model, [textBlock("")], reason, STREAM_ENDED_WITHOUT_MESSAGE),
  );
}

/** The messages the run added, in order. Ends with exactly one "agent_end", also when something throws. */
export async function runLoop(setup: RunSetup): Promise<AgentMessage[]> {
  const { emit, signal } = setup;
  const history = setup.history.slice();
  const added: AgentMessage[] = [];
  let agentEnded = false;
  const add = async (message: AgentMessage) => {
    history.push(message);
    added.push(message);
    await emit({ type: "message_start", message });
    await emit({ type: "message_end", message });
  };
  const endRun = async () => {
    agentEnded = true;
    await emit({ type: "agent_end", messages: added.slice() });
  };

  try {
    await emit({ type: "agent_start" });
    await emit({ type: "turn_start" });
    await add(setup.prompt);

    let steering = setup.takeSteering();
    let firstTurn = true;
    let hadToolCalls = true;
    while (hadToolCalls || steering !== undefined) {
      if (!firstTurn) await emit({ type: "turn_start" });
      firstTurn = false;
      if (steering !== undefined) await add(steering);
      steering = undefined;

      const assistant = await modelCall(setup, history);
      added.push(assistant);
      if (assistant.stopReason === "error" || assistant.stopReason === "aborted") {
        await emit({ type: "turn_end", message: assistant, toolResults: [] });
        await endRun();
        return added;
      }

      const calls = toolCallsOf(assistant);
      hadToolCalls = calls.length > 0;
      let toolResults: ToolResultMessage[] = [];
      if (hadToolCalls) {
        toolResults = await executeToolCalls(calls, setup.tools, signal, setup.validator, emit);
        history.push(...toolResults);
        added.push(...toolResults);
      }
      await emit({ type: "turn_end", message: assistant, toolResults });
      steering = setup.takeSteering();
    }
    await endRun();
  } catch (error) {
    if (agentEnded) {
      console.error("[agent] a listener of the run's end failed:", error);
      return added;
    }
    const failed = pageAssistantMessage(
      setup.model,
      [textBlock("")],
      signal.aborted ? "aborted" : "error",
      error instanceof Error ? error.message : String(error),
    );
    added.push(failed);
    try {
      await emit({ type: "message_start", message: failed });
      await emit({ type: "message_end", message: failed });
      await emit({ type: "turn_end", message: failed, toolResults: [] });
      await endRun();
    } catch (again) {
      console.error("[agent] ending a failed run failed:", again);
      if (!agentEnded) await endRun().catch(() => {});
    }
  }
  return added;
}
