// Turns of the run loop against the stand-in backend's scripted model, through the real proxy client.

import { randomUUID } from "node:crypto";

import { Type } from "@sinclair/typebox";
import { beforeAll, describe, expect, it } from "vitest";

import { demoAccessToken } from "../../test-support/demo_session";
import { control, standInBackend } from "../../test-support/stand_in_backend";
import type { AgentModel, AgentTool } from "../messages";
import { openProxyStream } from "../proxy/open_proxy_stream";
import { proxyStreamUrl } from "../proxy/stream_url";
import { Agent } from "./agent";
import { ReviewPause, reviewPauseStream } from "./review_pause";
import type { StreamFunction } from "./run_loop";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64000 };

interface ProxyRequest {
  conversationId: string | null;
  body: { context: { messages: { role: string; toolCallId?: string; details?: unknown; content: unknown }[]; tools?: { name: string }[] } };
}

let token = "";
beforeAll(async () => {
  token = await demoAccessToken();
});

function proxyStreamFn(conversationId: string, pause?: ReviewPause): StreamFunction {
  const { url, demo } = standInBackend();
  return (model, context, options) => {
    const consumed = pause?.consume();
    if (consumed?.paused) return reviewPauseStream(model, consumed.text);
    return openProxyStream(
      model,
      { ...context, conversationId, agentPromptId: "prompt-1", orgId: demo.orgId },
      { proxyUrl: proxyStreamUrl(url, demo.orgId), accessToken: token, signal: options.signal, requestOptions: { transport: options.transport } },
    );
  };
}

async function requestsOf(conversationId: string): Promise<ProxyRequest[]> {
  return (await control<ProxyRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
}

const lookup: AgentTool = {
  name: "search_files",
  label: "Search files",
  description: "Searches the conversation's files.",
  parameters: Type.Object({ query: Type.String(), limit: Type.Optional(Type.Number()) }),
  execute: async (_id, args) => ({ content: [{ type: "text", text: "2 files found" }], details: { args } }),
};

describe("the run loop against the scripted model", () => {
  it("runs a tool turn and a text turn, sending the tool result whole with its details", async () => {
    const id = randomUUID();
    await control("model/scripts", {
      conversationId: id,
      scripts: [{ text: "Let me look.", toolCalls: [{ id: "toolu_a", name: "search_files", arguments: { query: "W-2", limit: "5" } }] }, { text: "Found two W-2 forms." }],
    });
    const agent = new Agent({ initialState: { systemPrompt: "You help accountants.", model: MODEL, tools: [lookup] }, streamFn: proxyStreamFn(id) });
    await agent.prompt("Find the W-2s");

    expect(agent.state.messages.map((m) => m.role)).toEqual(["user", "assistant", "toolResult", "assistant"]);
    expect(agent.state.messages[1]).toMatchObject({
      stopReason: "toolUse",
      content: [{ type: "text", text: "Let me look." }, { type: "toolCall", id: "toolu_a", name: "search_files", arguments: { query: "W-2", limit: "5" } }],
    });
    expect(agent.state.messages[3]).toMatchObject({ stopReason: "stop", content: [{ type: "text", text: "Found two W-2 forms." }] });

    const requests = await requestsOf(id);
    expect(requests).toHaveLength(2);
    expect(requests[0]?.body.context.tools?.map((t) => t.name)).toEqual(["search_files"]);
    const sent = requests[1]?.body.context.messages ?? [];
    expect(sent.map((m) => m.role)).toEqual(["user", "assistant", "toolResult"]);
    expect(sent[2]).toMatchObject({
      toolCallId: "toolu_a",
      details: { args: { query: "W-2", limit: 5 } },
      content: [{ type: "text", text: "2 files found" }],
    });
  });

  it("ends the run with the model's error event and makes no further request", async () => {
    const id = randomUUID();
    await control("model/scripts", { conversationId: id, scripts: [{ errorMessage: "Model overloaded" }, { text: "never" }] });
    const agent = new Agent({ initialState: { systemPrompt: "", model: MODEL, tools: [lookup] }, streamFn: proxyStreamFn(id) });
    await agent.prompt("hi");
    expect(agent.state.errorMessage).toBe("Model overloaded");
    expect(await requestsOf(id)).toHaveLength(1);
  });

  it("closes a run after a proposal with the review text and no second proxy request", async () => {
    const id = randomUUID();
    await control("model/scripts", {
      conversationId: id,
      scripts: [{ toolCalls: [{ id: "toolu_p", name: "edit_pdf", arguments: { operations: [] } }] }, { text: "never sent" }],
    });
    const pause = new ReviewPause();
    const propose: AgentTool = {
      name: "edit_pdf",
      label: "Edit PDF",
      description: "Proposes PDF edits.",
      parameters: Type.Object({ operations: Type.Array(Type.Object({})) }),
      execute: async () => ({ content: [{ type: "text", text: "proposal" }], details: { message: "m", operations: [{}], validation: [{}] } }),
    };
    const agent = new Agent({ initialState: { systemPrompt: "", model: MODEL, tools: [propose] }, streamFn: proxyStreamFn(id, pause) });
    agent.subscribe((event) => {
      if (event.type === "message_end" && event.message.role === "toolResult") pause.request();
    });
    await agent.prompt("split it");
    expect(agent.state.messages.at(-1)).toMatchObject({ role: "assistant", content: [{ type: "text", text: "Ready for your review." }], stopReason: "stop" });
    expect(await requestsOf(id)).toHaveLength(1);
    expect((await control<Record<string, number>>("model/pending"))[id]).toBe(1);
  });

  it("aborts a hanging model call when Stop is pressed", async () => {
    const id = randomUUID();
    await control("model/scripts", { conversationId: id, scripts: [{ text: "thinking about it", omitFinal: true, hang: true }] });
    const agent = new Agent({ initialState: { systemPrompt: "", model: MODEL }, streamFn: proxyStreamFn(id) });
    agent.subscribe((event) => {
      if (event.type === "message_update" && event.assistantMessageEvent.type === "text_end") agent.abort();
    });
    await agent.prompt("hi");
    expect(agent.state.messages.at(-1)).toMatchObject({
      role: "assistant",
      stopReason: "aborted",
      errorMessage: "Request aborted by user",
      content: [{ type: "text", text: "thinking about it" }],
    });
    expect(agent.state.isStreaming).toBe(false);
  });
});
