import { randomUUID } from "node:crypto";

import { Type } from "@sinclair/typebox";
import { beforeAll, describe, expect, it, vi } from "vitest";

import { demoAccessToken } from "../../test-support/demo_session";
import { control, standInBackend } from "../../test-support/stand_in_backend";
import type { AgentModel, AgentTool, AssistantMessage } from "../messages";
import { lineTooLongText, LineReader, MAX_LINE_CHARS, openProxyStream, type ProxyRequestOptions } from "./open_proxy_stream";
import type { AssistantMessageEvent } from "./stream_events";
import { proxyStreamUrl } from "./stream_url";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64000 };

interface ProxyRequest {
  conversationId: string | null;
  orgId: string | null;
  headers: Record<string, string>;
  body: { model: unknown; context: Record<string, unknown>; options: unknown };
}

let token = "";
beforeAll(async () => {
  token = await demoAccessToken();
});

async function queue(conversationId: string, scripts: unknown[]): Promise<void> {
  await control("model/scripts", { conversationId, scripts });
}

async function requestsOf(conversationId: string): Promise<ProxyRequest[]> {
  const all = await control<ProxyRequest[]>("model/requests");
  return all.filter((r) => r.conversationId === conversationId);
}

function call(
  conversationId: string,
  extra: { signal?: AbortSignal; requestOptions?: ProxyRequestOptions; tools?: AgentTool[]; accessToken?: string } = {},
) {
  const { url, demo } = standInBackend();
  return openProxyStream(
    MODEL,
    {
      systemPrompt: "You help accountants.",
      messages: [{ role: "user", content: [{ type: "text", text: "Hello" }], timestamp: 1 }],
      ...(extra.tools !== undefined ? { tools: extra.tools } : {}),
      conversationId,
      agentPromptId: "prompt-1",
      orgId: demo.orgId,
    },
    {
      proxyUrl: proxyStreamUrl(url + "/", demo.orgId),
      accessToken: extra.accessToken ?? token,
      requestOptions: extra.requestOptions ?? { transport: "auto" },
      ...(extra.signal !== undefined ? { signal: extra.signal } : {}),
    },
  );
}

async function drain(stream: AsyncIterable<AssistantMessageEvent>): Promise<AssistantMessageEvent[]> {
  const events: AssistantMessageEvent[] = [];
  for await (const event of stream) events.push(event);
  return events;
}

/** The stream's events with the argument objects as they were when each event was seen. */
async function drainWithArguments(stream: AsyncIterable<AssistantMessageEvent>) {
  const seen: { type: string; arguments?: unknown }[] = [];
  for await (const event of stream) {
    if (event.type.startsWith("toolcall_") && "contentIndex" in event) {
      const block = event.partial.content[event.contentIndex];
      seen.push({ type: event.type, arguments: structuredClone(block?.type === "toolCall" ? block.arguments : null) });
    } else seen.push({ type: event.type });
  }
  return seen;
}

describe("model proxy client against the stand-in's scripted model", () => {
  it("sends the model, context, options and bearer token, and rebuilds a text answer", async () => {
    const id = randomUUID();
    await queue(id, [{ text: "Hi there" }]);
    const tool: AgentTool = {
      name: "search_files",
      label: "Search files",
      description: "Searches the conversation's files.",
      parameters: Type.Object({ query: Type.String({ description: "what to look for" }) }),
      execute: async () => ({ content: [], details: {} }),
    };
    const stream = call(id, { tools: [tool] });
    const events = await drain(stream);
    const message = await stream.result();

    expect(events.map((e) => e.type)).toEqual(["start", "text_start", "text_delta", "text_end", "done"]);
    expect(message).toMatchObject({
      role: "assistant",
      content: [{ type: "text", text: "Hi there" }],
      api: "anthropic-messages",
      provider: "anthropic",
      model: "claude-sonnet-4-6",
      stopReason: "stop",
      usage: { input: 10, output: 5, totalTokens: 15 },
    });

    const [request] = await requestsOf(id);
    const { demo } = standInBackend();
    expect(request?.orgId).toBe(demo.orgId);
    expect(request?.headers["authorization"]).toBe(`Bearer ${token}`);
    expect(request?.headers["content-type"]).toBe("application/json");
    expect(request?.body).toEqual({
      model: { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages" },
      context: {
        systemPrompt: "You help accountants.",
        messages: [{ role: "user", content: [{ type: "text", text: "Hello" }], timestamp: 1 }],
        tools: [
          {
            name: "search_files",
            label: "Search files",
            description: "Searches the conversation's files.",
            parameters: {
              type: "object",
              properties: { query: { type: "string", description: "what to look for" } },
              required: ["query"],
            },
          },
        ],
        conversationId: id,
        agentPromptId: "prompt-1",
        orgId: demo.orgId,
      },
      options: { transport: "auto" },
    });
  });

  it("sends only the options that have a value and no tools when none are given", async () => {
    const id = randomUUID();
    await queue(id, [{ text: "summary" }]);
    await drain(call(id, { requestOptions: { maxTokens: 13107, temperature: undefined } }));
    const [request] = await requestsOf(id);
    expect(request?.body.options).toEqual({ maxTokens: 13107 });
    expect(request?.body.context).not.toHaveProperty("tools");
  });

  it("gives the tool arguments as an object after every one of three deltas", async () => {
    const id = randomUUID();
    await queue(id, [
      {
        events: [
          { type: "start" },
          { type: "toolcall_start", contentIndex: 0, id: "toolu_1", toolName: "read_file_content" },
          { type: "toolcall_delta", contentIndex: 0, delta: '{"fileId": "f-1", "off' },
          { type: "toolcall_delta", contentIndex: 0, delta: 'set": 2, "limit": 1' },
          { type: "toolcall_delta", contentIndex: 0, delta: "0}" },
          { type: "toolcall_end", contentIndex: 0 },
          { type: "done", reason: "toolUse", usage: { input: 1, output: 2 } },
        ],
      },
    ]);
    const stream = call(id);
    expect(await drainWithArguments(stream)).toEqual([
      { type: "start" },
      { type: "toolcall_start", arguments: {} },
      { type: "toolcall_delta", arguments: { fileId: "f-1" } },
      { type: "toolcall_delta", arguments: { fileId: "f-1", offset: 2, limit: 1 } },
      { type: "toolcall_delta", arguments: { fileId: "f-1", offset: 2, limit: 10 } },
      { type: "toolcall_end", arguments: { fileId: "f-1", offset: 2, limit: 10 } },
      { type: "done" },
    ]);
    expect((await stream.result()).content).toEqual([
      { type: "toolCall", id: "toolu_1", name: "read_file_content", arguments: { fileId: "f-1", offset: 2, limit: 10 } },
    ]);
  });

  it("decodes lines split across chunks, skipping other lines and empty payloads", async () => {
    const id = randomUUID();
    const line = (e: unknown) => `data: ${JSON.stringify(e)}\n`;
    const body =
      line({ type: "start" }) +
      line({ type: "text_start", contentIndex: 0 }) +
      line({ type: "text_delta", contentIndex: 0, delta: "Größe € 😀" }) +
      ": a comment line\n\ndata: \r\n" +
      line({ type: "text_end", contentIndex: 0, contentSignature: "sig" }) +
      line({ type: "done", reason: "stop" });
    const cuts = [3, body.indexOf("delta") + 2, body.indexOf("text_end") - 9, body.length];
    const chunks = cuts.map((to, i) => body.slice(i === 0 ? 0 : cuts[i - 1], to));
    await queue(id, [{ chunks, delayMs: 20 }]);
    const stream = call(id);
    expect((await drain(stream)).map((e) => e.type)).toEqual(["start", "text_start", "text_delta", "text_end", "done"]);
    const message = await stream.result();
    expect(message.errorMessage).toBeUndefined();
    expect(message.content).toEqual([{ type: "text", text: "Größe € 😀", textSignature: "sig" }]);
  });

  it.each([
    {
      name: "an error object with message and code",
      script: { status: 500, body: { error: { code: "AGENT_PROMPT_CONCURRENT", message: "x" } } },
      text: 'Proxy error: {"message":"x","code":"AGENT_PROMPT_CONCURRENT"}',
    },
    {
      name: "an error object without a code",
      script: { status: 429, body: { error: { message: "slow down", code: "" } } },
      text: 'Proxy error: {"message":"slow down"}',
    },
    { name: "an error text", script: { status: 502, body: { error: "upstream gone" } }, text: "Proxy error: upstream gone" },
    { name: "an error object without a message", script: { status: 500, body: { error: { code: "X" } } }, text: "Proxy error: 500 Internal Server Error" },
    { name: "no error member", script: { status: 503, body: { fault: "x" } }, text: "Proxy error: 503 Service Unavailable" },
  ])("ends a refused request with an error event: $name", async ({ script, text }) => {
    const id = randomUUID();
    await queue(id, [script]);
    const stream = call(id);
    const events = await drain(stream);
    expect(events.map((e) => e.type)).toEqual(["error"]);
    const message = await stream.result();
    expect(message.stopReason).toBe("error");
    expect(message.errorMessage).toBe(text);
  });

  it("reports the backend's refusal of a bad token as the proxy error", async () => {
    const id = randomUUID();
    const stream = call(id, { accessToken: "not-a-token" });
    await drain(stream);
    const message = await stream.result();
    expect(message.stopReason).toBe("error");
    expect(message.errorMessage).toMatch(/^Proxy error: \{"message":".+","code":".+"\}$/);
  });

  it("ends with stop reason aborted when Stop is pressed during the stream", async () => {
    const id = randomUUID();
    await queue(id, [{ text: "partial answer", omitFinal: true, hang: true }]);
    const controller = new AbortController();
    const stream = call(id, { signal: controller.signal });
    const events: string[] = [];
    for await (const event of stream) {
      events.push(event.type);
      if (event.type === "text_end") controller.abort();
    }
    const message = await stream.result();
    expect(events).toEqual(["start", "text_start", "text_delta", "text_end", "error"]);
    expect(message.stopReason).toBe("aborted");
    expect(message.errorMessage).toBe("Request aborted by user");
    expect(message.content).toEqual([{ type: "text", text: "partial answer" }]);
  });

  it("ends with stop reason aborted when the signal is aborted before the request", async () => {
    const id = randomUUID();
    const controller = new AbortController();
    controller.abort();
    const stream = call(id, { signal: controller.signal });
    await drain(stream);
    const message = await stream.result();
    expect(message.stopReason).toBe("aborted");
    expect(message.errorMessage).toBeTruthy();
  });

  it("skips an event of an unknown type with a warning and goes on", async () => {
    const id = randomUUID();
    await queue(id, [
      {
        events: [
          { type: "start" },
          { type: "citation", contentIndex: 0 },
          { contentIndex: 0 },
          { type: "text_start", contentIndex: 0 },
          { type: "text_delta", contentIndex: 0, delta: "ok" },
          { type: "done", reason: "stop" },
        ],
      },
    ]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const stream = call(id);
      expect((await drain(stream)).map((e) => e.type)).toEqual(["start", "text_start", "text_delta", "done"]);
      expect((await stream.result()).content).toEqual([{ type: "text", text: "ok" }]);
      expect(warn.mock.calls).toEqual([["Unhandled proxy event type: citation"], ["Unhandled proxy event type: unknown"]]);
    } finally {
      warn.mockRestore();
    }
  });

  it.each([
    {
      name: "a delta for a block of another kind",
      events: [{ type: "start" }, { type: "thinking_start", contentIndex: 0 }, { type: "text_delta", contentIndex: 0, delta: "x" }],
      text: "Received text_delta for non-text content",
    },
    {
      name: "a text end without a text block",
      events: [{ type: "start" }, { type: "text_end", contentIndex: 0 }],
      text: "Received text_end for non-text content",
    },
    {
      name: "a thinking delta for a text block",
      events: [{ type: "text_start", contentIndex: 0 }, { type: "thinking_delta", contentIndex: 0, delta: "x" }],
      text: "Received thinking_delta for non-thinking content",
    },
    {
      name: "a thinking end for a tool call",
      events: [{ type: "toolcall_start", contentIndex: 0, id: "t", toolName: "n" }, { type: "thinking_end", contentIndex: 0 }],
      text: "Received thinking_end for non-thinking content",
    },
    {
      name: "a tool-call delta for a text block",
      events: [{ type: "text_start", contentIndex: 0 }, { type: "text_start", contentIndex: 1 }, { type: "toolcall_delta", contentIndex: 1, delta: "{" }],
      text: "Received toolcall_delta for non-toolCall content",
    },
  ])("fails the call on $name", async ({ events, text }) => {
    const id = randomUUID();
    await queue(id, [{ events: [...events, { type: "done", reason: "stop" }] }]);
    const stream = call(id);
    const seen = await drain(stream);
    expect(seen.at(-1)?.type).toBe("error");
    const message = await stream.result();
    expect(message.stopReason).toBe("error");
    expect(message.errorMessage).toBe(text);
  });

  it("ignores a tool-call end at an index that holds no tool call", async () => {
    const id = randomUUID();
    await queue(id, [{ events: [{ type: "start" }, { type: "toolcall_end", contentIndex: 3 }, { type: "done", reason: "stop" }] }]);
    const stream = call(id);
    expect((await drain(stream)).map((e) => e.type)).toEqual(["start", "done"]);
  });

  it("fails the call with the parser's message on a payload that is not JSON", async () => {
    const id = randomUUID();
    await queue(id, [{ chunks: ['data: {"type":"start"}\n', "data: {not json\n", 'data: {"type":"done","reason":"stop"}\n'] }]);
    const stream = call(id);
    await drain(stream);
    const message = await stream.result();
    expect(message.stopReason).toBe("error");
    let parserMessage = "";
    try {
      JSON.parse("{not json");
    } catch (e) {
      parserMessage = (e as Error).message;
    }
    expect(message.errorMessage).toBe(parserMessage);
  });

  it("ends a body that closes without a final event as an error", async () => {
    const id = randomUUID();
    await queue(id, [{ text: "cut short", omitFinal: true }]);
    const stream = call(id);
    const events = await drain(stream);
    expect(events.at(-1)?.type).toBe("error");
    const message = await stream.result();
    expect(message.stopReason).toBe("error");
    expect(message.errorMessage).toBe("Proxy stream ended without a final event");
    expect(message.content).toEqual([{ type: "text", text: "cut short" }]);
  });

  it("refuses a content index far past the message and sends no hollow message on", async () => {
    const id = randomUUID();
    await queue(id, [
      { events: [{ type: "start" }, { type: "toolcall_start", contentIndex: 100_000_000, id: "t1", toolName: "search_files" }, { type: "done", reason: "toolUse" }] },
    ]);
    const stream = call(id);
    await drain(stream);
    const message = await stream.result();
    expect(message).toMatchObject({ stopReason: "error", errorMessage: "Received toolcall_start with content index 100000000, not an integer from 0 to 0" });
    expect(message.content).toEqual([]);
  });

  it("ends a body whose line never ends once the line passes its bound", async () => {
    const id = randomUUID();
    // 5 MiB of one line in 64 KiB chunks, and then the connection stays open.
    const chunk = "x".repeat(64 * 1024);
    await queue(id, [{ chunks: ['data: {"type":"start"}\n', "data: ", ...Array.from({ length: 80 }, () => chunk)], hang: true }]);
    const stream = call(id);
    await drain(stream);
    expect(await stream.result()).toMatchObject({ stopReason: "error", errorMessage: lineTooLongText(MAX_LINE_CHARS) });
  });

  it("ends with the scripted model's error event", async () => {
    const id = randomUUID();
    await queue(id, [{ errorMessage: "overloaded" }]);
    const stream = call(id);
    await drain(stream);
    expect(await stream.result()).toMatchObject({ stopReason: "error", errorMessage: "overloaded" });
  });

  it("surfaces a network failure with its message", async () => {
    const { demo } = standInBackend();
    const failing: typeof fetch = () => Promise.reject(new TypeError("fetch failed"));
    const stream = openProxyStream(
      MODEL,
      { systemPrompt: "", messages: [], conversationId: "c", agentPromptId: "p", orgId: demo.orgId },
      { proxyUrl: "http://127.0.0.1:9/functions/v1/llm-proxy/api/stream", accessToken: token, fetch: failing },
    );
    await drain(stream);
    expect(await stream.result()).toMatchObject({ stopReason: "error", errorMessage: "fetch failed" });
  });
});

describe("model proxy client reading bytes", () => {
  it("decodes a multi-byte character cut between two chunks", async () => {
    const text = "Größe € 😀";
    const body = Buffer.from(
      [
        { type: "start" },
        { type: "text_start", contentIndex: 0 },
        { type: "text_delta", contentIndex: 0, delta: text },
        { type: "done", reason: "stop" },
      ]
        .map((e) => `data: ${JSON.stringify(e)}\n\n`)
        .join(""),
    );
    const euro = body.indexOf(Buffer.from("€"));
    const emoji = body.indexOf(Buffer.from("😀"));
    const cuts = [0, euro + 1, euro + 2, emoji + 1, emoji + 3, body.length];
    const chunks = cuts.slice(1).map((to, i) => new Uint8Array(body.subarray(cuts[i], to)));
    const bytes: typeof fetch = async () =>
      new Response(
        new ReadableStream<Uint8Array>({
          pull(controller) {
            const next = chunks.shift();
            if (next === undefined) controller.close();
            else controller.enqueue(next);
          },
        }),
        { status: 200 },
      );
    const stream = openProxyStream(
      MODEL,
      { systemPrompt: "", messages: [], conversationId: "c", agentPromptId: "p", orgId: "o" },
      { proxyUrl: "http://127.0.0.1:9/x", accessToken: "t", fetch: bytes },
    );
    await drain(stream);
    const message: AssistantMessage = await stream.result();
    expect(message.content).toEqual([{ type: "text", text }]);
    expect(message.stopReason).toBe("stop");
  });
});

describe("the line reader", () => {
  it("hands over whole lines across chunks and refuses a line over its bound, counting only the open line", () => {
    const payloads: string[] = [];
    const reader = new LineReader((payload) => payloads.push(payload), 10);
    reader.push("data: 1\ndata: 2");
    reader.push("2\ndata:");
    reader.push(" 3");
    reader.finish();
    expect(payloads).toEqual(["1", "22", "3"]);
    const bounded = new LineReader(() => {}, 10);
    // Many short lines in one chunk are fine; the open rest alone counts.
    bounded.push(`${"data: 1\n".repeat(50)}data: 12`);
    expect(() => bounded.push("3456")).toThrow("Proxy stream line exceeds 10 characters without a line feed");
  });
});
