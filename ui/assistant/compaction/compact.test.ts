// Compaction against the stand-in backend's scripted model, through the real proxy client.

import { randomUUID } from "node:crypto";

import { beforeAll, describe, expect, it } from "vitest";

import { demoAccessToken } from "../../test-support/demo_session";
import { eventually } from "../../test-support/eventually";
import { control, standInBackend } from "../../test-support/stand_in_backend";
import type { TraceSpan, Tracer } from "../chat/tracing";
import { Agent } from "../loop/agent";
import type { AgentMessage, AgentModel, CompactionSummaryMessage } from "../messages";
import { compactIfNeeded, type CompactionRequest, type CompactionServices } from "./compact";
import { assistant, callingTool, counterIds, sized, toolResult, user } from "../../test-support/history_fixtures";
import { SUMMARY_SYSTEM_PROMPT, summaryUserText, WORKSPACE_NOTE } from "./summary_prompt";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64_000, contextWindow: 40_000 };
const WINDOW = 40_000;

interface RecordedRequest {
  conversationId: string | null;
  orgId: string | null;
  body: {
    model: { id: string };
    context: { systemPrompt: string; messages: { role: string; content: { text: string }[] }[]; tools?: unknown; agentPromptId: string; orgId: string };
    options: Record<string, unknown>;
  };
}

let token = "";
beforeAll(async () => {
  token = await demoAccessToken();
});

async function requestsOf(conversationId: string): Promise<RecordedRequest[]> {
  return (await control<RecordedRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
}

async function script(conversationId: string, scripts: unknown[]): Promise<void> {
  await control("model/scripts", { conversationId, scripts });
}

interface Recorder {
  services: CompactionServices;
  closed: [string, string][];
  reports: [unknown, string, Record<string, unknown>][];
  spans: { name: string; op: string; attributes: Record<string, unknown>; status?: string; ended: boolean }[];
}

function recorder(overrides: Partial<CompactionServices> = {}): Recorder {
  const r: Recorder = { closed: [], reports: [], spans: [], services: undefined as unknown as CompactionServices };
  const tracer: Tracer = {
    startSpan(name, op, attributes) {
      const record: Recorder["spans"][number] = { name, op, attributes, ended: false };
      r.spans.push(record);
      const span: TraceSpan = {
        setAttributes: (more) => Object.assign(record.attributes, more),
        setStatus: (status) => void (record.status = status),
        end: () => void (record.ended = true),
      };
      return span;
    },
    withActive: (_span, work) => work(),
    setConversationId: () => {},
  };
  r.services = {
    backendUrl: standInBackend().url,
    accessToken: async () => token,
    tracer,
    report: (error, action, extra) => void r.reports.push([error, action, extra]),
    closeAgentPrompt: async (id, context) => void r.closed.push([id, context]),
    newId: counterIds("prompt"),
    now: () => new Date("2026-04-01T09:00:00Z"),
    ...overrides,
  };
  return r;
}

function agentWith(messages: AgentMessage[]): Agent {
  return new Agent({
    initialState: { systemPrompt: "", model: MODEL, messages },
    streamFn: () => {
      throw new Error("no model call is expected");
    },
  });
}

function request(agent: Agent, conversationId: string, systemPrompt: string, extra: Partial<CompactionRequest> = {}): CompactionRequest {
  return { agent, systemPrompt, model: MODEL, orgId: standInBackend().demo.orgId, conversationId, contextWindow: WINDOW, skip: false, ...extra };
}

// 81,600 characters of history, about 20,400 tokens: over the window of 40,000 minus the reserve
// (24,000). Against a window of 50,000 and with the system prompt below, the estimate is exactly at
// the threshold of 26,000 tokens.
const u1 = user(sized(100, "a"));
const a1 = assistant(sized(100, "b"));
const big = user(sized(20_100, "c"));
const a2 = assistant(sized(100, "d"));
const AT_THRESHOLD = "s".repeat(104_000 - 1 - 81_600);

describe("compaction before a prompt", () => {
  it("leaves a history at the threshold alone and compacts one token above it", async () => {
    const conversationId = randomUUID();
    await script(conversationId, [{ text: "## Goal\nSort the Reyes documents" }]);
    const history = [u1, a1, big, a2];
    const agent = agentWith(history);
    const r = recorder();

    expect(await compactIfNeeded(request(agent, conversationId, AT_THRESHOLD, { contextWindow: 50_000 }), r.services)).toBe(false);
    expect(await requestsOf(conversationId)).toHaveLength(0);
    expect(agent.state.messages).toEqual(history);

    expect(await compactIfNeeded(request(agent, conversationId, `${AT_THRESHOLD}s`, { contextWindow: 50_000 }), r.services)).toBe(true);
    const [sent] = await requestsOf(conversationId);
    expect(sent!.body.context.systemPrompt).toBe(SUMMARY_SYSTEM_PROMPT);
    expect(sent!.body.context.messages).toHaveLength(1);
    expect(sent!.body.context.messages[0]!.content[0]!.text).toBe(summaryUserText([u1, a1], undefined));
    expect(sent!.body.context.tools).toBeUndefined();
    expect(sent!.body.context.agentPromptId).toBe("prompt-5");
    expect(sent!.body.options).toEqual({ maxTokens: 13_107 });
    expect(sent!.orgId).toBe(standInBackend().demo.orgId);

    const [summary, ...kept] = agent.state.messages;
    expect(summary).toEqual({
      role: "compactionSummary",
      summary: `## Goal\nSort the Reyes documents\n\n${WORKSPACE_NOTE}`,
      tokensBefore: 100 + 100 + 20_100 + 100,
      timestamp: new Date("2026-04-01T09:00:00Z").getTime(),
    });
    expect(kept[0]).toBe(big);
    expect(kept[1]).toBe(a2);
    expect(r.closed).toEqual([]);
    expect(r.spans).toEqual([
      {
        name: "compact_context claude-sonnet-4-6",
        op: "gen_ai.chat",
        attributes: expect.objectContaining({ "ondrel.agent_prompt_id": "prompt-5", "gen_ai.conversation.id": conversationId }),
        status: "ok",
        ended: true,
      },
    ]);
  });

  it("summarises a split turn in two requests and joins them under the turn heading", async () => {
    const conversationId = randomUUID();
    await script(conversationId, [{ text: "MAIN CHECKPOINT" }, { text: "TURN START" }]);
    const u2 = user("Read the W-2");
    const call = callingTool("t1", "read_file_content", { fileId: "f1" });
    const result = toolResult("t1", "read_file_content", sized(25_000));
    const a3 = assistant("It shows wages of 52,000.");
    const agent = agentWith([u1, a1, u2, call, result, a3]);
    const r = recorder();

    expect(await compactIfNeeded(request(agent, conversationId, ""), r.services)).toBe(true);

    const sent = await requestsOf(conversationId);
    expect(sent.map((s) => s.body.context.messages[0]!.content[0]!.text)).toEqual([
      summaryUserText([u1, a1], undefined),
      summaryUserText([u2, call, result], undefined),
    ]);
    const [mainId, prefixId] = sent.map((s) => s.body.context.agentPromptId);
    expect(mainId).not.toBe(prefixId);
    expect(r.closed).toEqual([[mainId, "after split-turn main compaction summary"]]);
    expect((agent.state.messages[0] as CompactionSummaryMessage).summary).toBe(
      `MAIN CHECKPOINT\n\n---\n\n**Turn Context (split turn):**\n\nTURN START\n\n${WORKSPACE_NOTE}`,
    );
    expect(agent.state.messages.slice(1)).toEqual([a3]);
  });

  it("hands the first checkpoint to the second compaction and keeps one checkpoint at the head", async () => {
    const conversationId = randomUUID();
    await script(conversationId, [{ text: "FIRST" }, { text: "SECOND" }]);
    const agent = agentWith([u1, a1, big, a2]);
    const r = recorder();
    expect(await compactIfNeeded(request(agent, conversationId, ""), r.services)).toBe(true);
    const first = agent.state.messages[0] as CompactionSummaryMessage;

    const later = [user("Now the 1099s"), assistant("Found three."), user(sized(21_000, "e")), assistant("Renamed.")];
    agent.state.messages = [...agent.state.messages, ...later];
    expect(await compactIfNeeded(request(agent, conversationId, ""), r.services)).toBe(true);

    const second = (await requestsOf(conversationId))[1]!;
    expect(second.body.context.messages[0]!.content[0]!.text).toBe(summaryUserText([big, a2, later[0]!, later[1]!], first.summary));
    const messages = agent.state.messages;
    expect(messages.filter((m) => m.role === "compactionSummary")).toHaveLength(1);
    expect((messages[0] as CompactionSummaryMessage).summary).toBe(`SECOND\n\n${WORKSPACE_NOTE}`);
    expect(messages.slice(1)).toEqual(later.slice(2));
  });

  it.each([
    ["an error event", { errorMessage: "Proxy error: overloaded" }],
    ["a refused request", { status: 500, body: { error: { message: "upstream down" } } }],
    ["an empty text", { text: "  \n" }],
  ])("leaves the history unchanged after %s", async (_name, answer) => {
    const conversationId = randomUUID();
    await script(conversationId, [answer]);
    const history = [u1, a1, big, a2];
    const agent = agentWith(history);
    const r = recorder();
    expect(await compactIfNeeded(request(agent, conversationId, ""), r.services)).toBe(false);
    expect(await requestsOf(conversationId)).toHaveLength(1);
    expect(agent.state.messages).toEqual(history);
    expect(r.reports).toEqual([]);
    expect(r.spans.map((s) => [s.status, s.ended])).toEqual(r.spans.map(() => [expect.any(String), true]));
  });

  it("leaves the history unchanged when the turn prefix gets no summary", async () => {
    const conversationId = randomUUID();
    await script(conversationId, [{ text: "MAIN" }, { errorMessage: "boom" }]);
    const history = [u1, a1, user("go"), callingTool("t1", "search_files", {}), toolResult("t1", "search_files", sized(25_000)), a2];
    const agent = agentWith(history);
    expect(await compactIfNeeded(request(agent, conversationId, ""), recorder().services)).toBe(false);
    expect(await requestsOf(conversationId)).toHaveLength(2);
    expect(agent.state.messages).toEqual(history);
  });

  it.each([
    ["a Continue anyway request", { skip: true }],
    ["no organisation", { orgId: null }],
    ["a model window large enough", { contextWindow: 1_000_000 }],
  ])("sends nothing for %s", async (_name, extra) => {
    const conversationId = randomUUID();
    const agent = agentWith([u1, a1, big, a2]);
    expect(await compactIfNeeded(request(agent, conversationId, "", extra), recorder().services)).toBe(false);
    expect(await requestsOf(conversationId)).toHaveLength(0);
  });

  it("sends nothing without a session token", async () => {
    const conversationId = randomUUID();
    const agent = agentWith([u1, a1, big, a2]);
    const r = recorder({ accessToken: async () => null });
    expect(await compactIfNeeded(request(agent, conversationId, ""), r.services)).toBe(false);
    expect(await requestsOf(conversationId)).toHaveLength(0);
    expect(agent.state.messages).toHaveLength(4);
  });

  it("gives up on a summary that never arrives once its time is up", async () => {
    const conversationId = randomUUID();
    await script(conversationId, [{ events: [{ type: "start" }], hang: true }]);
    let expire: (() => void) | undefined;
    const r = recorder({
      timers: { setTimeout: (run) => ((expire = run), 1), clearTimeout: () => {} },
    });
    const agent = agentWith([u1, a1, big, a2]);
    const outcome = compactIfNeeded(request(agent, conversationId, ""), r.services);
    await eventually(async () => expect(await requestsOf(conversationId)).toHaveLength(1));
    expire!();
    expect(await outcome).toBe(false);
    expect(agent.state.messages).toHaveLength(4);
  });

  it("reports an unexpected failure of the request, but not the server's refusal of a concurrent or over-budget prompt", async () => {
    const conversationId = randomUUID();
    const failing = (error: Error) =>
      recorder({
        tracer: {
          startSpan: () => ({ setAttributes() {}, setStatus() {}, end() {} }),
          withActive: () => {
            throw error;
          },
          setConversationId() {},
        },
      });
    const history = [u1, a1, big, a2];
    const broken = failing(new Error("stream setup failed"));
    expect(await compactIfNeeded(request(agentWith(history), conversationId, ""), broken.services)).toBe(false);
    expect(broken.reports).toEqual([
      [expect.objectContaining({ message: "stream setup failed" }), "compact-context", { conversationId, compactionPromptId: "prompt-5" }],
    ]);
    for (const code of ["AGENT_PROMPT_CONCURRENT", "AGENT_PROMPT_BUDGET_EXCEEDED"]) {
      const refused = failing(Object.assign(new Error(`Proxy error: {"code":"${code}"}`), { code }));
      expect(await compactIfNeeded(request(agentWith(history), conversationId, ""), refused.services)).toBe(false);
      expect(refused.reports).toEqual([]);
    }
  });
});
