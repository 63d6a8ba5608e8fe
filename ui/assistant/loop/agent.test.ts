import { Type } from "@sinclair/typebox";
import { describe, expect, it, vi } from "vitest";

import { pageAssistantMessage, type AgentMessage, type AgentModel, type AgentTool } from "../messages";
import { ProxyMessageBuilder, type ProxyWireEvent } from "../proxy/proxy_decoder";
import { AssistantMessageEventStream } from "../proxy/stream_events";
import { Agent, ALREADY_PROCESSING } from "./agent";
import type { AgentEvent } from "./agent_events";
import { toModelMessages } from "./model_messages";
import { ReviewPause, reviewPauseStream } from "./review_pause";
import type { ModelCallContext, ModelCallOptions, StreamFunction } from "./run_loop";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64000 };

// ---- test doubles: a model that answers from a list of wire-event scripts ----

function streamOf(events: ProxyWireEvent[], { hold }: { hold?: Promise<void> } = {}): AssistantMessageEventStream {
  const stream = new AssistantMessageEventStream();
  const builder = new ProxyMessageBuilder(pageAssistantMessage(MODEL, [], "stop"));
  void (async () => {
    for (const [i, wire] of events.entries()) {
      if (i === 1 && hold) await hold;
      await Promise.resolve();
      const event = builder.apply(wire);
      if (event) stream.push(event);
    }
    stream.end();
  })();
  return stream;
}

const text = (t: string): ProxyWireEvent[] => [
  { type: "start" },
  { type: "text_start", contentIndex: 0 },
  { type: "text_delta", contentIndex: 0, delta: t },
  { type: "text_end", contentIndex: 0 },
  { type: "done", reason: "stop" },
];

const toolCalls = (calls: { id: string; name: string; args: unknown }[]): ProxyWireEvent[] => [
  { type: "start" },
  ...calls.flatMap((c, i) => [
    { type: "toolcall_start", contentIndex: i, id: c.id, toolName: c.name },
    { type: "toolcall_delta", contentIndex: i, delta: JSON.stringify(c.args) },
    { type: "toolcall_end", contentIndex: i },
  ]),
  { type: "done", reason: "toolUse" },
];

const failure = (message: string): ProxyWireEvent[] => [{ type: "start" }, { type: "error", reason: "error", errorMessage: message }];

interface ScriptedModel {
  streamFn: StreamFunction;
  calls: { context: ModelCallContext; options: ModelCallOptions }[];
}

function scriptedModel(
  answers: (ProxyWireEvent[] | ((context: ModelCallContext, options: ModelCallOptions) => AssistantMessageEventStream))[],
): ScriptedModel {
  const calls: ScriptedModel["calls"] = [];
  return {
    calls,
    streamFn: (_model, context, options) => {
      calls.push({ context: structuredClone({ ...context, tools: [] }), options });
      const next = answers.shift();
      if (next === undefined) throw new Error("no answer scripted");
      return typeof next === "function" ? next(context, options) : streamOf(next);
    },
  };
}

function tool(name: string, execute: AgentTool["execute"], parameters = Type.Object({})): AgentTool {
  return { name, label: name, description: `the ${name} tool`, parameters, execute };
}

const okTool = (name: string, log: string[] = [], parameters = Type.Object({})) =>
  tool(
    name,
    async (id, args) => {
      log.push(`start ${id}`);
      await new Promise((r) => setTimeout(r, 5));
      log.push(`end ${id}`);
      return { content: [{ type: "text", text: `${name} says ${JSON.stringify(args)}` }], details: { args } };
    },
    parameters,
  );

function agentWith(model: ScriptedModel, tools: AgentTool[] = [], messages: AgentMessage[] = []) {
  const agent = new Agent({ initialState: { systemPrompt: "be brief", model: MODEL, tools, messages }, streamFn: model.streamFn });
  const events: AgentEvent[] = [];
  agent.subscribe((event) => void events.push(event));
  return { agent, events };
}

/** The events as short lines, to compare orders. */
function outline(events: AgentEvent[]): string[] {
  return events
    .filter((e) => e.type !== "message_update")
    .map((e) => {
      switch (e.type) {
        case "message_start":
        case "message_end":
          return `${e.type} ${e.message.role}`;
        case "tool_execution_start":
          return `${e.type} ${e.toolCallId}`;
        case "tool_execution_end":
          return `${e.type} ${e.toolCallId}${e.isError ? " error" : ""}`;
        case "turn_end":
          return `${e.type} ${e.toolResults.length}`;
        default:
          return e.type;
      }
    });
}

const textOf = (m: AgentMessage | undefined) =>
  m && "content" in m && Array.isArray(m.content) ? m.content.map((b) => ("text" in b ? b.text : "")).join("") : undefined;

const ONE_TURN = [
  "agent_start",
  "turn_start",
  "message_start user",
  "message_end user",
  "message_start assistant",
  "message_end assistant",
  "turn_end 0",
  "agent_end",
];

describe("a run of the assistant", () => {
  it("answers a prompt in one turn with the events in order and the state updated", async () => {
    const model = scriptedModel([text("Hello!")]);
    const { agent, events } = agentWith(model);
    const seen: boolean[] = [];
    agent.subscribe(() => void seen.push(agent.state.isStreaming));
    await agent.prompt("Hi");

    expect(outline(events)).toEqual(ONE_TURN);
    expect(events.filter((e) => e.type === "message_update").map((e) => e.type === "message_update" && e.assistantMessageEvent.type)).toEqual([
      "text_start",
      "text_delta",
      "text_end",
    ]);
    expect(seen.every(Boolean)).toBe(true);
    expect(agent.state.isStreaming).toBe(false);
    expect(agent.state.streamingMessage).toBeUndefined();
    expect(agent.state.messages.map((m) => m.role)).toEqual(["user", "assistant"]);
    expect(textOf(agent.state.messages[1])).toBe("Hello!");
    expect(model.calls[0]?.context.systemPrompt).toBe("be brief");
    expect(model.calls[0]?.options.transport).toBe("auto");
    expect(model.calls[0]?.options).not.toHaveProperty("reasoning");
    const end = events.at(-1);
    expect(end?.type === "agent_end" && end.messages.map((m) => m.role)).toEqual(["user", "assistant"]);
  });

  it("runs three tool calls, the second of a missing tool, and returns their results in call order", async () => {
    const log: string[] = [];
    const model = scriptedModel([
      toolCalls([
        { id: "a", name: "slow", args: {} },
        { id: "b", name: "nowhere", args: {} },
        { id: "c", name: "fast", args: {} },
      ]),
      text("done"),
    ]);
    const { agent, events } = agentWith(model, [okTool("slow", log), okTool("fast", log)]);
    await agent.prompt("go");

    expect(outline(events).slice(4, 17)).toEqual([
      "message_start assistant",
      "message_end assistant",
      "tool_execution_start a",
      "tool_execution_start b",
      "tool_execution_end b error",
      "tool_execution_start c",
      "tool_execution_end a",
      "tool_execution_end c",
      "message_start toolResult",
      "message_end toolResult",
      "message_start toolResult",
      "message_end toolResult",
      "message_start toolResult",
    ]);
    // Both real calls started before either finished.
    expect(log.slice(0, 2).sort()).toEqual(["start a", "start c"]);
    const results = agent.state.messages.filter((m) => m.role === "toolResult");
    expect(results.map((r) => r.role === "toolResult" && [r.toolCallId, r.isError, textOf(r)])).toEqual([
      ["a", false, "slow says {}"],
      ["b", true, "Tool nowhere not found"],
      ["c", false, "fast says {}"],
    ]);
    expect(results[1]).toMatchObject({ toolName: "nowhere", details: {} });
    // The second model call sees the tool results.
    expect(model.calls[1]?.context.messages.map((m) => m.role)).toEqual(["user", "assistant", "toolResult", "toolResult", "toolResult"]);
    expect(agent.state.pendingToolCalls.size).toBe(0);
  });

  it("sends a steering message typed during the first model call before the second, after the tool results", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const model = scriptedModel([
      () => {
        const stream = streamOf(toolCalls([{ id: "t1", name: "echo", args: { a: 1 } }]), { hold: held });
        agent.steer({ role: "user", content: [{ type: "text", text: "also check 2023" }], timestamp: 2 });
        expect(agent.hasQueuedMessages()).toBe(true);
        release();
        return stream;
      },
      text("ok"),
    ]);
    const made = agentWith(model, [okTool("echo")]);
    const agent = made.agent;
    await agent.prompt("check 2024");
    const second = model.calls[1]?.context.messages ?? [];
    expect(second.map((m) => `${m.role}:${textOf(m) ?? ""}`)).toEqual([
      "user:check 2024",
      "assistant:",
      'toolResult:echo says {"a":1}',
      "user:also check 2023",
    ]);
    expect(agent.hasQueuedMessages()).toBe(false);
    expect(outline(made.events).filter((e) => e.startsWith("turn"))).toEqual(["turn_start", "turn_end 1", "turn_start", "turn_end 0"]);
  });

  it("delivers steering queued after a run's last poll right after the next run's user message", async () => {
    const model = scriptedModel([text("first"), text("second")]);
    const { agent } = agentWith(model);
    await agent.prompt("one");
    agent.steer({ role: "user", content: [{ type: "text", text: "late" }], timestamp: 3 });
    await agent.prompt("two");
    expect(model.calls).toHaveLength(2);
    expect(model.calls[1]?.context.messages.slice(2).map((m) => textOf(m))).toEqual(["two", "late"]);
  });

  it("ends a run whose first model call fails with one assistant error message, then turn_end and agent_end", async () => {
    const model = scriptedModel([failure("Proxy error: 500 Internal Server Error")]);
    const { agent, events } = agentWith(model, [okTool("echo")]);
    await agent.prompt("hi");
    expect(outline(events).slice(-4)).toEqual(["message_start assistant", "message_end assistant", "turn_end 0", "agent_end"]);
    const assistant = agent.state.messages.filter((m) => m.role === "assistant");
    expect(assistant).toHaveLength(1);
    expect(assistant[0]).toMatchObject({ stopReason: "error", errorMessage: "Proxy error: 500 Internal Server Error" });
    expect(agent.state.errorMessage).toBe("Proxy error: 500 Internal Server Error");
  });

  it("turns an exception of the stream function into a page-made error message", async () => {
    const { agent, events } = agentWith({ calls: [], streamFn: () => Promise.reject(new Error("Not authenticated")) });
    await agent.prompt("hi");
    expect(outline(events)).toEqual(ONE_TURN);
    expect(agent.state.messages[1]).toMatchObject({
      role: "assistant",
      content: [{ type: "text", text: "" }],
      api: MODEL.api,
      provider: MODEL.provider,
      model: MODEL.id,
      stopReason: "error",
      errorMessage: "Not authenticated",
      usage: { totalTokens: 0, cost: { total: 0 } },
    });
    expect(agent.state.isStreaming).toBe(false);
  });

  it("finishes a model call whose stream closes without a final event as an error", async () => {
    const model = scriptedModel([text("cut").slice(0, 3)]);
    const { agent } = agentWith(model);
    await agent.prompt("hi");
    expect(agent.state.messages[1]).toMatchObject({ stopReason: "error", errorMessage: "Model stream ended without a final message" });
  });

  it("refuses a prompt while a run is active", async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const model = scriptedModel([() => streamOf(text("slow"), { hold: held })]);
    const { agent } = agentWith(model);
    const running = agent.prompt("one");
    await expect(agent.prompt("two")).rejects.toThrow(ALREADY_PROCESSING);
    release();
    await running;
  });

  it("ends the run when aborted: the next model call sees the signal", async () => {
    const model = scriptedModel([
      toolCalls([{ id: "t1", name: "stopper", args: {} }]),
      (_context, options) => {
        const stream = new AssistantMessageEventStream();
        const aborted = options.signal.aborted;
        const message = pageAssistantMessage(MODEL, [], aborted ? "aborted" : "stop", aborted ? "Request aborted by user" : undefined);
        stream.push(options.signal.aborted ? { type: "error", reason: "aborted", error: message } : { type: "done", reason: "stop", message });
        return stream;
      },
    ]);
    const stopper = tool("stopper", async () => {
      agent.abort();
      return { content: [{ type: "text", text: "stopped" }], details: {} };
    });
    const made = agentWith(model, [stopper]);
    const agent = made.agent;
    await agent.prompt("go");
    expect(model.calls).toHaveLength(2);
    expect(agent.state.messages.at(-1)).toMatchObject({ role: "assistant", stopReason: "aborted" });
    expect(outline(made.events).slice(-2)).toEqual(["turn_end 0", "agent_end"]);
  });

  it("gives calls left unprepared after an abort an aborted result, and prepares none of them", async () => {
    const executed: string[] = [];
    const model = scriptedModel([
      toolCalls([
        { id: "a", name: "echo", args: {} },
        { id: "b", name: "echo", args: {} },
      ]),
      failure("Request aborted by user"),
    ]);
    const echo = tool("echo", async (id) => {
      executed.push(id);
      return { content: [], details: {} };
    });
    const made = agentWith(model, [echo]);
    const agent = made.agent;
    agent.subscribe((event) => {
      if (event.type === "tool_execution_start") agent.abort();
    });
    await agent.prompt("go");
    expect(executed).toEqual([]);
    expect(outline(made.events).filter((e) => e.startsWith("tool_"))).toEqual(["tool_execution_start a", "tool_execution_end a error"]);
    const results = agent.state.messages.filter((m) => m.role === "toolResult");
    expect(results.map((r) => [r.role === "toolResult" && r.toolCallId, textOf(r)])).toEqual([
      ["a", "Operation aborted"],
      ["b", "Operation aborted"],
    ]);
  });

  it("makes a thrown tool error into an error result the model sees", async () => {
    const model = scriptedModel([toolCalls([{ id: "t", name: "broken", args: {} }]), text("sorry")]);
    const broken = tool("broken", async () => {
      throw new Error("File f-1 is not available");
    });
    const { agent } = agentWith(model, [broken]);
    await agent.prompt("go");
    expect(model.calls[1]?.context.messages[2]).toMatchObject({
      role: "toolResult",
      isError: true,
      content: [{ type: "text", text: "File f-1 is not available" }],
      details: {},
    });
  });

  it("passes the validated, converted arguments to the tool", async () => {
    const seen: unknown[] = [];
    const model = scriptedModel([toolCalls([{ id: "t", name: "page", args: { offset: "3", whole: "true" } }]), text("ok")]);
    const page = tool(
      "page",
      async (_id, args) => {
        seen.push(args);
        return { content: [], details: {} };
      },
      Type.Object({ offset: Type.Number(), whole: Type.Boolean() }),
    );
    const { agent, events } = agentWith(model, [page]);
    await agent.prompt("go");
    expect(seen).toEqual([{ offset: 3, whole: true }]);
    const start = events.find((e) => e.type === "tool_execution_start");
    expect(start?.type === "tool_execution_start" && start.args).toEqual({ offset: "3", whole: "true" });
  });

  it("ends the run after a proposal with the review text and no further model request", async () => {
    const pause = new ReviewPause();
    const requests: string[] = [];
    const answers = [toolCalls([{ id: "p", name: "edit_pdf", args: {} }])];
    const streamFn: StreamFunction = (model) => {
      const consumed = pause.consume();
      if (consumed.paused) return reviewPauseStream(model, consumed.text);
      requests.push("proxy");
      return streamOf(answers.shift()!);
    };
    const agent = new Agent({ initialState: { systemPrompt: "", model: MODEL, tools: [okTool("edit_pdf")] }, streamFn });
    agent.subscribe((event) => {
      if (event.type === "message_end" && event.message.role === "toolResult" && event.message.toolName === "edit_pdf") pause.request();
    });
    await agent.prompt("split the file");
    expect(requests).toEqual(["proxy"]);
    expect(agent.state.messages.at(-1)).toMatchObject({
      role: "assistant",
      content: [{ type: "text", text: "Ready for your review." }],
      stopReason: "stop",
      model: MODEL.id,
      usage: { totalTokens: 0 },
    });
    expect(pause.hasPendingPauseRequest()).toBe(false);
  });

  it("sends a compaction summary as a user message wrapped in the summary tags", async () => {
    const model = scriptedModel([text("ok")]);
    const { agent } = agentWith(model, [], [{ role: "compactionSummary", summary: "Sorted 2023 receipts.", tokensBefore: 900, timestamp: 5 }]);
    await agent.prompt("next");
    expect(model.calls[0]?.context.messages[0]).toEqual({
      role: "user",
      content: [
        {
          type: "text",
          text: "The conversation history before this point was compacted into the following summary:\n\n<summary>\nSorted 2023 receipts.\n</summary>",
        },
      ],
      timestamp: 5,
    });
  });

  it("applies the context transform to the history before every model call", async () => {
    const model = scriptedModel([toolCalls([{ id: "t", name: "echo", args: {} }]), text("ok")]);
    const seen: number[] = [];
    const agent = new Agent({
      initialState: { systemPrompt: "", model: MODEL, tools: [okTool("echo")] },
      streamFn: model.streamFn,
      transformContext: async (messages) => {
        seen.push(messages.length);
        return messages.slice(-1);
      },
    });
    await agent.prompt("go");
    expect(seen).toEqual([1, 3]);
    expect(model.calls.map((c) => c.context.messages.map((m) => m.role))).toEqual([["user"], ["toolResult"]]);
  });

  it("awaits each listener in turn and hands it the run's signal", async () => {
    const model = scriptedModel([text("hi")]);
    const { agent } = agentWith(model);
    const order: string[] = [];
    let signal: AbortSignal | undefined;
    agent.subscribe(async (event, s) => {
      signal = s;
      if (event.type !== "agent_start") return;
      await new Promise((r) => setTimeout(r, 10));
      order.push("slow listener done");
    });
    agent.subscribe((event) => {
      if (event.type === "agent_start") order.push("second listener");
    });
    await agent.prompt("x");
    expect(order).toEqual(["slow listener done", "second listener"]);
    expect(signal).toBeInstanceOf(AbortSignal);
  });

  it("stops calling a listener once it is removed, stores copies of set lists and resets", async () => {
    const model = scriptedModel([text("a")]);
    const { agent } = agentWith(model);
    let calls = 0;
    const off = agent.subscribe(() => void calls++);
    off();
    const tools = [okTool("echo")];
    agent.state.tools = tools;
    tools.push(okTool("other"));
    expect(agent.state.tools).toHaveLength(1);
    await agent.prompt("x");
    expect(calls).toBe(0);
    agent.steer({ role: "user", content: "queued", timestamp: 1 });
    agent.reset();
    expect(agent.state.messages).toEqual([]);
    expect(agent.hasQueuedMessages()).toBe(false);
    expect(agent.state.errorMessage).toBeUndefined();
    agent.abort(); // no effect when idle
  });

  it("delivers a tool's progress during the run, and refuses it once the run is over", async () => {
    let report!: (text: string) => void;
    const model = scriptedModel([toolCalls([{ id: "t", name: "progress", args: {} }]), text("ok")]);
    const progress = tool("progress", async (_id, _args, _signal, onUpdate) => {
      report = (t) => onUpdate({ content: [{ type: "text", text: t }], details: {} });
      report("half");
      return { content: [], details: {} };
    });
    const { agent, events } = agentWith(model, [progress]);
    await agent.prompt("go");
    const updates = events.filter((e) => e.type === "tool_execution_update");
    expect(updates).toMatchObject([{ toolCallId: "t", toolName: "progress", args: {}, partialResult: { content: [{ text: "half" }] } }]);

    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => void errors.push(args);
    try {
      const before = events.length;
      report("late");
      await new Promise((r) => setTimeout(r, 5));
      expect(events.length).toBe(before);
      expect(String((errors[0] as unknown[])[1])).toContain("Agent listener invoked outside active run");
    } finally {
      console.error = original;
    }
  });

  it.each([
    { name: "a message", failOn: "message_end", expectEnd: ["message_start assistant", "message_end assistant", "turn_end 0", "agent_end"] },
    { name: "the run's end", failOn: "agent_end", expectEnd: ["message_end assistant", "turn_end 0", "agent_end"] },
  ])("ends the run with exactly one agent_end when a listener throws on $name", async ({ failOn, expectEnd }) => {
    const model = scriptedModel([text("hi")]);
    const { agent, events } = agentWith(model);
    let thrown = false;
    agent.subscribe((event) => {
      if (event.type === failOn && !thrown) {
        thrown = true;
        throw new Error("listener broke");
      }
    });
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      await agent.prompt("x");
    } finally {
      errors.mockRestore();
    }
    expect(outline(events).filter((e) => e === "agent_end")).toHaveLength(1);
    expect(outline(events).slice(-expectEnd.length)).toEqual(expectEnd);
    expect(agent.state.isStreaming).toBe(false);
  });
});

describe("the history as the model is sent it", () => {
  it("keeps user, assistant and tool result messages and drops the page's other records", () => {
    const user = { role: "user" as const, content: "hi", timestamp: 1 };
    const other = { role: "notice", text: "Earlier conversation summarized", timestamp: 2 } as unknown as AgentMessage;
    const result = { role: "toolResult" as const, toolCallId: "t", toolName: "n", content: [], details: { a: 1 }, isError: false, timestamp: 3 };
    expect(toModelMessages([user, other, result])).toEqual([user, result]);
  });
});
