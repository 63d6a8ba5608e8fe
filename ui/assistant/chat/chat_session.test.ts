// The chat session against the stand-in backend: its scripted model behind the real proxy client, and
// its real close_agent_prompt procedure.

import { randomUUID } from "node:crypto";

import { Type } from "@sinclair/typebox";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { createBackendClient } from "../../core/backend/client";
import { eventually } from "../../test-support/eventually";
import { control, memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import type { AgentMessage, AgentModel, AgentTool } from "../messages";
import { buildSystemPrompt } from "../prompt/system_prompt";
import { supabaseChatBackend } from "./chat_backend";
import { ChatSession, NOT_AUTHENTICATED, type ChatNotice, type ChatSessionOptions } from "./chat_session";
import type { SpanAttributes, TraceSpan, Tracer } from "./tracing";
import { createEditPdfTool } from "../tools/edit_pdf/tool";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64000, contextWindow: 1_000_000 };

interface ProxyRequest {
  conversationId: string | null;
  body: {
    model: { id: string };
    context: { systemPrompt: string; messages: AgentMessage[]; tools?: { name: string }[]; conversationId: string; agentPromptId: string; orgId: string };
    options: Record<string, unknown>;
  };
}

interface RecordedSpan {
  name: string;
  op: string;
  attributes: SpanAttributes;
  parent: RecordedSpan | undefined;
  status?: "ok" | "error";
  ended: boolean;
}

function recordingTracer() {
  const spans: RecordedSpan[] = [];
  const conversationIds: (string | null)[] = [];
  const tracer: Tracer = {
    startSpan(name, op, attributes, parent) {
      const record: RecordedSpan = { name, op, attributes: { ...attributes }, parent: parent as unknown as RecordedSpan | undefined, ended: false };
      spans.push(record);
      const span: TraceSpan & RecordedSpan = Object.assign(record, {
        setAttributes: (more: SpanAttributes) => void Object.assign(record.attributes, more),
        setStatus: (status: "ok" | "error") => void (record.status = status),
        end: () => void (record.ended = true),
      });
      return span;
    },
    withActive: (_span, work) => work(),
    setConversationId: (id) => void conversationIds.push(id),
  };
  return { tracer, spans, conversationIds };
}

let client: SupabaseClient;
let token = "";

beforeAll(async () => {
  const { url, publishableKey, demo } = standInBackend();
  client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  const { data, error } = await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
  if (error !== null || data.session === null) throw new Error("demo sign-in failed");
  token = data.session.access_token;
});

afterAll(async () => {
  await client.auth.stopAutoRefresh();
});

function harness(overrides: Partial<ChatSessionOptions> = {}, initialMessages: AgentMessage[] = []) {
  const { url, demo } = standInBackend();
  const conversationId = overrides.conversationId ?? randomUUID();
  const notices: ChatNotice[] = [];
  const reports: { error: unknown; extra: Record<string, unknown> }[] = [];
  const warnings: unknown[][] = [];
  const saves: { kind: "soon" | "now" | "draft"; messages?: AgentMessage[]; draft: string }[] = [];
  const labels: string[] = [];
  const trace = recordingTracer();
  const session = new ChatSession({
    conversationId,
    model: MODEL,
    mode: "organize",
    backendUrl: url,
    orgId: () => demo.orgId,
    accessToken: async () => token,
    backend: supabaseChatBackend(client),
    snapshots: {
      get: (id) => (id === conversationId && initialMessages.length > 0 ? { messages: initialMessages, draftInput: "half a thought" } : undefined),
      saveSoon: (_id, messages, _bank, draft) => void saves.push({ kind: "soon", messages, draft }),
      saveNow: (_id, messages, _bank, draft) => void saves.push({ kind: "now", messages, draft }),
      saveDraftSoon: (_id, draft) => void saves.push({ kind: "draft", draft }),
    },
    fileBankState: () => undefined,
    tools: () => [],
    systemPrompt: (mode) => buildSystemPrompt(mode, [{ fileId: "f-1", name: "W2.pdf" }], null),
    tracer: trace.tracer,
    notify: (notice) => void notices.push(notice),
    report: (error, extra) => void reports.push({ error, extra }),
    onFirstMessage: (text) => void labels.push(text),
    log: { warn: (...args: unknown[]) => void warnings.push(args) },
    ...overrides,
  });
  return { session, conversationId, notices, reports, warnings, saves, labels, spans: trace.spans };
}

async function script(conversationId: string, scripts: unknown[]) {
  await control("model/scripts", { conversationId, scripts });
}

async function proxyRequests(conversationId: string): Promise<ProxyRequest[]> {
  return (await control<ProxyRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
}

// Other test files share the stand-in and close prompts of their own meanwhile, so only this session's ids count.
async function closedPrompts(after: number, promptIds: readonly string[]): Promise<{ p_agent_prompt_id: string; p_user_id: string; p_org_id: string }[]> {
  const recorded = await control<{ seq: number; bodyText: string }[]>(`requests?prefix=/rest/v1/rpc/close_agent_prompt&after=${after}`);
  return recorded
    .map((r) => JSON.parse(r.bodyText) as { p_agent_prompt_id: string; p_user_id: string; p_org_id: string })
    .filter((closed) => promptIds.includes(closed.p_agent_prompt_id));
}

async function lastSeq(): Promise<number> {
  const recorded = await control<{ seq: number }[]>("requests");
  return recorded.at(-1)?.seq ?? 0;
}

const textOf = (message: AgentMessage | undefined) =>
  message?.role === "assistant" ? message.content.map((b) => (b.type === "text" ? b.text : "")).join("") : undefined;

describe("chat session", () => {
  it("closes the previous request, sends under a new prompt id, streams the answer and keeps the conversation", async () => {
    const h = harness();
    const { demo } = standInBackend();
    await script(h.conversationId, [{ text: "Two W-2 forms are in this folder." }, { text: "Both are for 2025." }]);
    const before = await lastSeq();
    const openingId = h.session.promptId;

    h.session.setInput("  Which forms are here?  ");
    expect(await h.session.handleSubmit(h.session.input)).toBe("sent");
    expect(h.session.input).toBe("");
    expect(h.labels).toEqual(["Which forms are here?"]);
    expect(textOf(h.session.messages.at(-1))).toBe("Two W-2 forms are in this folder.");
    expect(h.session.isLoading).toBe(false);

    const firstId = h.session.promptId;
    expect(firstId).not.toBe(openingId);
    await h.session.handleSubmit("And the years?");
    expect(textOf(h.session.messages.at(-1))).toBe("Both are for 2025.");
    // Only the first message of a new conversation names the tab.
    expect(h.labels).toEqual(["Which forms are here?"]);

    const closed = await closedPrompts(before, [openingId, firstId, h.session.promptId]);
    expect(closed).toEqual([
      { p_agent_prompt_id: openingId, p_org_id: demo.orgId, p_user_id: demo.userId },
      { p_agent_prompt_id: firstId, p_org_id: demo.orgId, p_user_id: demo.userId },
    ]);

    const [first, second] = await proxyRequests(h.conversationId);
    expect(first!.body.context).toMatchObject({ conversationId: h.conversationId, agentPromptId: firstId, orgId: demo.orgId });
    expect(first!.body.context.systemPrompt).toContain("- f-1: W2.pdf");
    expect(first!.body.model.id).toBe("claude-sonnet-4-6");
    expect(first!.body.options).toEqual({ transport: "auto" });
    expect(second!.body.context.agentPromptId).toBe(h.session.promptId);
    expect(second!.body.context.messages.map((m) => m.role)).toEqual(["user", "assistant", "user"]);

    // After each run the conversation is saved with the answer in it.
    const soon = h.saves.filter((s) => s.kind === "soon");
    expect(soon).toHaveLength(2);
    expect(soon[1]!.messages!.map((m) => m.role)).toEqual(["user", "assistant", "user", "assistant"]);
    expect(h.notices).toEqual([]);
    expect(h.reports).toEqual([]);
  });

  it("reports a failed model call once, shows the failure notice and sends no empty assistant message next time", async () => {
    const h = harness();
    await script(h.conversationId, [{ errorMessage: "upstream overloaded" }, { text: "Back again." }]);
    await h.session.handleSubmit("Summarise the folder");
    expect(h.notices).toEqual(["run-failed"]);
    expect(h.reports).toHaveLength(1);
    expect(h.reports[0]!.error).toMatchObject({ name: "ProxyError", message: "upstream overloaded" });
    expect(h.reports[0]!.extra).toEqual({ conversationId: h.conversationId, agentPromptId: h.session.promptId });

    await h.session.handleSubmit("Try again please");
    expect(textOf(h.session.messages.at(-1))).toBe("Back again.");
    expect(h.notices).toEqual(["run-failed"]);
    const [, retry] = await proxyRequests(h.conversationId);
    expect(retry!.body.context.messages.map((m) => m.role)).toEqual(["user", "user"]);
  });

  it.each([
    ["a concurrent request", { status: 409, body: { error: { message: "Another request is running", code: "AGENT_PROMPT_CONCURRENT" } } }, ["run-failed"], true],
    ["the server's budget", { status: 429, body: { error: { message: "Budget used up", code: "AGENT_PROMPT_BUDGET_EXCEEDED" } } }, ["budget-paused"], false],
  ])("answers a refusal for %s with its notice and no crash report", async (_case, refusal, notices, warned) => {
    const h = harness();
    await script(h.conversationId, [refusal]);
    await h.session.handleSubmit("Organise these");
    expect(h.notices).toEqual(notices);
    expect(h.reports).toEqual([]);
    expect(h.warnings.some((w) => w[0] === "[useAgent] Concurrent agent prompt rejected by server")).toBe(warned);
  });

  it("stops a run without a notice and keeps the history acceptable to the provider", async () => {
    const h = harness();
    await script(h.conversationId, [
      { events: [{ type: "start" }, { type: "text_start", contentIndex: 0 }, { type: "text_delta", contentIndex: 0, delta: "Working on" }], hang: true },
      { text: "Done now." },
    ]);
    const run = h.session.handleSubmit("Rename everything");
    await eventually(() => expect(textOf(h.session.streamingMessage)).toBe("Working on"));
    expect(h.session.isLoading).toBe(true);
    h.session.stop();
    await run;
    expect(h.session.messages.at(-1)).toMatchObject({ role: "assistant", stopReason: "aborted" });
    // What streamed before the stop stays in the transcript.
    expect(textOf(h.session.messages.at(-1))).toBe("Working on");
    expect(h.notices).toEqual([]);
    expect(h.reports).toEqual([]);

    await h.session.handleSubmit("Go on");
    const [, next] = await proxyRequests(h.conversationId);
    const sent = next!.body.context.messages;
    expect(sent.map((m) => m.role)).toEqual(["user", "assistant", "user"]);
    expect((sent[1] as { content: unknown }).content).toEqual([{ type: "text", text: "Working on" }]);
  });

  it("queues a message typed during a run as a correction the model gets before its next call, and holds it while a proposal waits", async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const lookup: AgentTool = {
      name: "search_files",
      label: "Search files",
      description: "Searches the conversation's files.",
      parameters: Type.Object({ query: Type.String() }),
      execute: async () => {
        await gate;
        return { content: [{ type: "text", text: "3 files" }], details: {} };
      },
    };
    const h = harness({ tools: () => [lookup] });
    await script(h.conversationId, [
      { toolCalls: [{ id: "toolu_1", name: "search_files", arguments: { query: "1099" } }] },
      { text: "Only the 2025 ones, then." },
    ]);
    const run = h.session.handleSubmit("Find the 1099s");
    await eventually(() => expect(h.session.messages.map((m) => m.role)).toContain("assistant"));

    h.session.pause.request();
    h.session.setInput("only 2025");
    expect(await h.session.handleSubmit(h.session.input)).toBe("held");
    expect(h.session.input).toBe("only 2025");
    expect(h.session.steeringBlocked).toBe(true);
    h.session.pause.reset();

    expect(await h.session.handleSubmit(h.session.input)).toBe("steered");
    expect(h.session.input).toBe("");
    expect(h.session.hasQueuedMessages).toBe(true);
    release();
    await run;

    const [, afterTool] = await proxyRequests(h.conversationId);
    const roles = afterTool!.body.context.messages.map((m) => m.role);
    expect(roles).toEqual(["user", "assistant", "toolResult", "user"]);
    expect((afterTool!.body.context.messages.at(-1) as { content: unknown }).content).toBe("only 2025");
    expect(afterTool!.body.context.tools!.map((t) => t.name)).toEqual(["search_files"]);
    expect(h.session.hasQueuedMessages).toBe(false);
  });

  it("ends a request without a token as a failed message, and refuses to send without an organisation", async () => {
    const signedOut = harness({ accessToken: async () => null });
    await signedOut.session.handleSubmit("Hello");
    expect(signedOut.session.messages.at(-1)).toMatchObject({ role: "assistant", stopReason: "error", errorMessage: NOT_AUTHENTICATED });
    expect(signedOut.notices).toEqual(["run-failed"]);
    expect(await proxyRequests(signedOut.conversationId)).toEqual([]);

    const before = await lastSeq();
    const noOrg = harness({ orgId: () => null });
    const noOrgPromptId = noOrg.session.promptId;
    noOrg.session.setInput("Hello");
    expect(await noOrg.session.handleSubmit("Hello")).toBe("organization-missing");
    expect(noOrg.notices).toEqual(["organization-missing"]);
    expect(noOrg.session.input).toBe("Hello");
    expect(noOrg.session.messages).toEqual([]);
    expect(await closedPrompts(before, [noOrgPromptId, noOrg.session.promptId])).toEqual([]);
  });

  it("records the request, model-call and tool spans with their usage", async () => {
    const tool: AgentTool = {
      name: "query_sidecar",
      label: "Query sidecar metadata",
      description: "Reads sidecars.",
      parameters: Type.Object({ fileIds: Type.Array(Type.String()) }),
      execute: async () => {
        throw new Error("No sidecar found");
      },
    };
    const h = harness({ tools: () => [tool] });
    await script(h.conversationId, [{ toolCalls: [{ id: "toolu_q", name: "query_sidecar", arguments: { fileIds: ["f-1"] } }] }, { text: "None yet." }]);
    await h.session.handleSubmit("What kind is f-1?");

    const [invoke, ...rest] = h.spans;
    expect(invoke).toMatchObject({ name: "invoke_agent ondrel-organize", op: "gen_ai.invoke_agent", status: "ok", ended: true });
    expect(invoke!.attributes).toMatchObject({
      "gen_ai.agent.name": "ondrel-organize",
      "gen_ai.request.model": "claude-sonnet-4-6",
      "ondrel.agent_prompt_id": h.session.promptId,
      "gen_ai.usage.input_tokens": 20,
      "gen_ai.usage.output_tokens": 10,
      "gen_ai.usage.total_tokens": 30,
    });
    expect(invoke!.attributes["gen_ai.cost.total_tokens"]).toBeCloseTo((20 * 3 + 10 * 15) / 1e6);
    expect(rest.map((s) => [s.name, s.parent === invoke, s.status, s.ended])).toEqual([
      ["chat claude-sonnet-4-6", true, "ok", true],
      ["execute_tool query_sidecar", true, "error", true],
      ["chat claude-sonnet-4-6", true, "ok", true],
    ]);
    expect(rest[0]!.attributes).toMatchObject({
      "gen_ai.response.streaming": true,
      "gen_ai.response.finish_reasons": '["toolUse"]',
      "gen_ai.usage.input_tokens": 10,
    });
    expect(rest[1]!.attributes).toMatchObject({ "gen_ai.tool.name": "query_sidecar", "gen_ai.tool.type": "function" });
  });

  it("restores a conversation from its snapshot, meters its context and saves it at once when the view closes", async () => {
    const stored: AgentMessage[] = [
      { role: "user", content: "Hi", timestamp: 1 },
      {
        role: "assistant",
        content: [{ type: "text", text: "Hello." }],
        api: "anthropic-messages",
        provider: "anthropic",
        model: "claude-sonnet-4-6",
        usage: { input: 1200, output: 40, cacheRead: 300, cacheWrite: 0, totalTokens: 1540, cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 } },
        stopReason: "stop",
        timestamp: 2,
      },
    ];
    const h = harness({}, stored);
    expect(h.session.messages).toEqual(stored);
    expect(h.session.input).toBe("half a thought");
    expect(h.session.contextUsed()).toBe(1500);

    h.session.dispose();
    expect(h.saves.at(-1)).toMatchObject({ kind: "now", messages: stored, draft: "half a thought" });
    // A closed view sends nothing.
    expect(await h.session.handleSubmit("anything")).toBe("ignored");
    // A restored conversation's next message does not rename its tab.
    expect(h.labels).toEqual([]);
  });

  it("ends the run after a PDF edit proposal with the page's own reply: no model request after the proposal", async () => {
    const tool = createEditPdfTool(
      { conversationId: "c", mode: "organize", fileBankState: () => ({ entries: [{ localPath: "/r", status: "completed", files: [] }], isProcessing: false }), delimiter: () => "-" },
      {
        validate: async (request) => ({ results: [{ index: 0, ok: true, message: null, pageCount: 2 }], operations: request.operations }),
        grantToken: () => "",
      },
    );
    const h = harness({ tools: () => [tool] });
    await script(h.conversationId, [
      { toolCalls: [{ id: "toolu_pdf", name: "edit_pdf", arguments: { operations: [{ operationType: "merge", sourcePaths: ["a.pdf", "b.pdf"], outputPath: "ab.pdf" }] } }] },
    ]);
    await h.session.handleSubmit("Merge a and b");
    expect(await proxyRequests(h.conversationId)).toHaveLength(1);
    expect(h.session.messages.map((m) => m.role)).toEqual(["user", "assistant", "toolResult", "assistant"]);
    expect(h.session.messages.at(-1)).toMatchObject({ content: [{ type: "text", text: "Ready for your review." }], stopReason: "stop" });
    expect(h.session.steeringBlocked).toBe(false);
  });

  it("stops a run that repeats one call past the organisation's cap with a stop card, and continues with doubled caps", async () => {
    const h = harness({
      tools: () => [
        {
          name: "read_file_content",
          label: "Read file content",
          description: "Reads a file.",
          parameters: Type.Object({ fileId: Type.String() }),
          execute: async () => ({ content: [{ type: "text", text: "same text" }], details: {} }),
        },
      ],
    });
    h.session.setCaps({ maxTurns: 3, maxCostMicrodollars: 5_000_000, maxRepeatedToolCalls: 2 });
    const again = { toolCalls: [{ name: "read_file_content", arguments: { fileId: "F1" } }] };
    await script(h.conversationId, [again, again, again]);
    await h.session.handleSubmit("Read F1");

    // The third identical call trips the safeguard; no model call follows it.
    expect(await proxyRequests(h.conversationId)).toHaveLength(3);
    const [card, cardResult] = h.session.messages.slice(-2);
    expect(card).toMatchObject({ role: "assistant", stopReason: "stop" });
    const call = (card as { content: { name: string; arguments: Record<string, unknown> }[] }).content[0]!;
    expect(call.name).toBe("_agent_circuit_breaker_stop");
    expect(call.arguments).toEqual({
      reason: "repetition_cap",
      turnsUsed: 3,
      maxTurns: 3,
      costUsedUsd: expect.any(Number),
      maxCostUsd: 5,
      repeatedToolName: "read_file_content",
      agentPromptId: h.session.promptId,
    });
    expect(cardResult).toMatchObject({ role: "toolResult", toolName: "_agent_circuit_breaker_stop", content: [{ type: "text", text: "{}" }] });
    expect(h.notices).toEqual([]);

    const firstPrompt = h.session.promptId;
    await script(h.conversationId, [{ text: "Done reading." }]);
    await h.session.continueWithExtendedBudget();
    expect(h.session.promptId).not.toBe(firstPrompt);
    expect(h.session.capMultiplier).toBe(2);
    expect(h.session.safeguardCaps).toEqual({ maxTurns: 6, maxCostMicrodollars: 10_000_000, maxRepeatedToolCalls: 2 });
    const continued = (await proxyRequests(h.conversationId))[3];
    expect(continued!.body.context.agentPromptId).toBe(h.session.promptId);
    expect(continued!.body.context.messages.at(-1)).toMatchObject({ role: "user", content: [{ type: "text", text: "Continue from where you left off." }] });
    expect(h.session.messages.at(-1)).toMatchObject({ role: "assistant", content: [{ type: "text", text: "Done reading." }] });
  });
});
