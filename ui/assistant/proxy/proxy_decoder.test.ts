import { describe, expect, it, vi } from "vitest";

import { pageAssistantMessage } from "../messages";
import { parseStreamingArguments, ProxyMessageBuilder, type ProxyWireEvent } from "./proxy_decoder";
import { AssistantMessageEventStream } from "./stream_events";

const MODEL = { id: "claude-opus-4-7", provider: "anthropic", api: "anthropic-messages" };

function build(events: ProxyWireEvent[]) {
  const builder = new ProxyMessageBuilder(pageAssistantMessage(MODEL, [], "stop"));
  const passed = events.map((e) => builder.apply(e));
  return { message: builder.snapshot(), passed };
}

describe("streamed tool arguments", () => {
  it.each([
    { text: "", args: {} },
    { text: '{"a": 1, "b": [1, 2]}', args: { a: 1, b: [1, 2] } },
    { text: '{"path": "/home/ann/Tax', args: { path: "/home/ann/Tax" } },
    { text: '{"ops": [{"kind": "split", "pages": [1', args: { ops: [{ kind: "split", pages: [1] }] } },
    { text: "[1, 2]", args: {} },
    { text: '"just text"', args: {} },
    { text: "}{ not json", args: {} },
  ])("$text", ({ text, args }) => {
    expect(parseStreamingArguments(text)).toEqual(args);
  });
});

describe("rebuilding the assistant message", () => {
  it("keeps thinking and text blocks at their indexes with their signatures", () => {
    const { message, passed } = build([
      { type: "start" },
      { type: "thinking_start", contentIndex: 0 },
      { type: "thinking_delta", contentIndex: 0, delta: "Two files " },
      { type: "thinking_delta", contentIndex: 0, delta: "match." },
      { type: "thinking_end", contentIndex: 0, contentSignature: "th-sig" },
      { type: "text_start", contentIndex: 1 },
      { type: "text_delta", contentIndex: 1, delta: "Both are W-2s." },
      { type: "text_end", contentIndex: 1 },
      { type: "done", reason: "length", usage: { input: 7, output: 9, cacheRead: 1, cacheWrite: 2, totalTokens: 19, cost: { total: 0.1 } } },
    ]);
    expect(message.content).toEqual([
      { type: "thinking", thinking: "Two files match.", thinkingSignature: "th-sig" },
      { type: "text", text: "Both are W-2s." },
    ]);
    expect(message.stopReason).toBe("length");
    expect(message.usage).toMatchObject({ input: 7, totalTokens: 19 });
    expect(passed.map((e) => e?.type)).toEqual([
      "start",
      "thinking_start",
      "thinking_delta",
      "thinking_delta",
      "thinking_end",
      "text_start",
      "text_delta",
      "text_end",
      "done",
    ]);
    const thinkingEnd = passed[4];
    expect(thinkingEnd?.type === "thinking_end" && thinkingEnd.content).toBe("Two files match.");
  });

  it("gives each event its own copy of the message, as it was then", () => {
    const { passed } = build([
      { type: "text_start", contentIndex: 0 },
      { type: "text_delta", contentIndex: 0, delta: "a" },
      { type: "text_delta", contentIndex: 0, delta: "b" },
    ]);
    const texts = passed.map((e) => (e && "partial" in e ? e.partial.content[0] : undefined));
    expect(texts).toEqual([
      { type: "text", text: "" },
      { type: "text", text: "a" },
      { type: "text", text: "ab" },
    ]);
  });

  it("sets the stop reason, error text and usage of an error event", () => {
    const { message, passed } = build([{ type: "error", reason: "aborted", errorMessage: "cancelled upstream", usage: { input: 3 } }]);
    expect(message).toMatchObject({ stopReason: "aborted", errorMessage: "cancelled upstream", usage: { input: 3 } });
    expect(passed[0]?.type).toBe("error");
  });

  it("falls back to the kind's own stop reason when the event's is not one the page knows", () => {
    expect(build([{ type: "done", reason: "pause_turn" }]).message.stopReason).toBe("stop");
    expect(build([{ type: "error", reason: 5, errorMessage: "x" }]).message.stopReason).toBe("error");
  });

  it("passes nothing on for an unknown event and warns once", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      expect(build([{ type: "ping" }]).passed).toEqual([null]);
      expect(warn).toHaveBeenCalledWith("Unhandled proxy event type: ping");
    } finally {
      warn.mockRestore();
    }
  });
});

describe("the content index of a block event", () => {
  const twoBlocks: ProxyWireEvent[] = [
    { type: "text_start", contentIndex: 0 },
    { type: "toolcall_start", contentIndex: 1, id: "t1", toolName: "search_files" },
  ];
  it.each<{ event: ProxyWireEvent; text: string | null }>([
    { event: { type: "text_start", contentIndex: 2 }, text: null },
    { event: { type: "thinking_start", contentIndex: 0 }, text: null },
    { event: { type: "toolcall_delta", contentIndex: 1, delta: "{" }, text: null },
    { event: { type: "toolcall_end", contentIndex: 7 }, text: null },
    { event: { type: "text_start", contentIndex: 3 }, text: "Received text_start with content index 3, not an integer from 0 to 2" },
    { event: { type: "toolcall_start", contentIndex: 100_000_000, id: "t", toolName: "x" }, text: "Received toolcall_start with content index 100000000, not an integer from 0 to 2" },
    { event: { type: "text_delta", contentIndex: -1, delta: "x" }, text: "Received text_delta with content index -1, not an integer from 0 to 2" },
    { event: { type: "thinking_start", contentIndex: 1.5 }, text: "Received thinking_start with content index 1.5, not an integer from 0 to 2" },
    { event: { type: "text_start", contentIndex: "1" }, text: 'Received text_start with content index "1", not an integer from 0 to 2' },
    { event: { type: "toolcall_end", contentIndex: null }, text: "Received toolcall_end with content index null, not an integer from 0 to 2" },
    { event: { type: "text_delta", contentIndex: Number.NaN, delta: "x" }, text: "Received text_delta with content index null, not an integer from 0 to 2" },
  ])("$event.type at $event.contentIndex", ({ event, text }) => {
    const builder = new ProxyMessageBuilder(pageAssistantMessage(MODEL, [], "stop"));
    for (const e of twoBlocks) builder.apply(e);
    if (text === null) expect(() => builder.apply(event)).not.toThrow();
    else {
      expect(() => builder.apply(event)).toThrow(text);
      expect(builder.snapshot().content).toHaveLength(2);
    }
  });

  it("takes a missing index as 0", () => {
    const { message } = build([{ type: "start" }, { type: "text_start" }, { type: "text_delta", delta: "hi" }, { type: "done", reason: "stop" }]);
    expect(message.content).toEqual([{ type: "text", text: "hi" }]);
  });
});

describe("the event stream", () => {
  it("settles its result with the final event, delivers queued events in order and ignores pushes after its end", async () => {
    const stream = new AssistantMessageEventStream();
    const message = pageAssistantMessage(MODEL, [], "stop");
    stream.push({ type: "start", partial: message });
    stream.push({ type: "done", reason: "stop", message });
    stream.push({ type: "start", partial: message });
    const types: string[] = [];
    for await (const event of stream) types.push(event.type);
    expect(types).toEqual(["start", "done"]);
    expect(stream.hasResult()).toBe(true);
    await expect(stream.result()).resolves.toBe(message);
  });

  it("wakes a waiting reader when it ends without a result", async () => {
    const stream = new AssistantMessageEventStream();
    const reading = (async () => {
      const types: string[] = [];
      for await (const event of stream) types.push(event.type);
      return types;
    })();
    await Promise.resolve();
    stream.end();
    expect(await reading).toEqual([]);
    expect(stream.hasResult()).toBe(false);
  });
});
