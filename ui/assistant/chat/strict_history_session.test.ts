// A conversation through the chat session and the page's own reading tools, against the stand-in's model
// proxy holding this conversation to the providers' history rules: a failed turn and a stopped tool call
// leave a history the next request may send, and the tools' results carry the backend's real rows.

import { randomUUID } from "node:crypto";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { eventually } from "../../test-support/eventually";
import { control, standInBackend } from "../../test-support/stand_in_backend";
import type { AgentMessage, AgentModel, ToolResultMessage } from "../messages";
import { contextWithFiles, firmAtStandIn, HOOK_LIMIT_MS, type FirmAtStandIn } from "../../test-support/file_access_backend";
import { createQuerySidecarTool } from "../tools/query_sidecar/query_sidecar";
import { createReadFileContentTool } from "../tools/read_file_content/read_file_content";
import { supabaseChatBackend } from "./chat_backend";
import { ChatSession } from "./chat_session";
import type { TraceSpan, Tracer } from "./tracing";

const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64000, contextWindow: 1_000_000 };

const quietTracer: Tracer = {
  startSpan: () => ({ setAttributes: () => {}, setStatus: () => {}, end: () => {} }) as TraceSpan,
  withActive: (_span, work) => work(),
  setConversationId: () => {},
};

interface ProxyRequest {
  conversationId: string | null;
  answered: string;
  body: { context: { messages: AgentMessage[] } };
}

describe("a conversation held to the providers' history rules", () => {
  let firm: FirmAtStandIn;
  let ledgerId: string;
  beforeAll(async () => {
    firm = await firmAtStandIn();
    ledgerId = await firm.insertFile({
      original_filename: "ledger.md",
      classification: "bank_statement",
      parsed_md: "Ledger 2024\nOpening 1,000.00\nFees 12.50\nClosing 987.50",
      metadata: { metadataType: "bank_statement", data: { closing_balance: 987.5 } },
    });
  }, HOOK_LIMIT_MS);
  afterAll(() => firm.close());

  it("sends no empty or unanswered turn after a failure and a Stop, and the tools read the real rows", async () => {
    const conversationId = randomUUID();
    await control("model/strict", { strict: true, conversationId });
    const context = contextWithFiles([{ fileId: ledgerId, localPath: "/clients/ledger.md" }]);
    const session = new ChatSession({
      conversationId,
      model: MODEL,
      mode: "organize",
      backendUrl: standInBackend().url,
      orgId: () => firm.orgId,
      accessToken: async () => (await firm.client.auth.getSession()).data.session?.access_token ?? null,
      backend: supabaseChatBackend(firm.client),
      snapshots: { get: () => undefined, saveSoon: () => {}, saveNow: () => {}, saveDraftSoon: () => {} },
      fileBankState: () => context.fileBankState(),
      tools: () => [createReadFileContentTool(context, firm.files), createQuerySidecarTool(context, firm.files)],
      systemPrompt: () => "You help accountants.",
      tracer: quietTracer,
      notify: () => {},
      report: () => {},
    });
    await control("model/scripts", {
      conversationId,
      scripts: [
        { errorMessage: "Model overloaded" },
        {
          hang: true,
          events: [
            { type: "start" },
            { type: "toolcall_start", contentIndex: 0, id: "t-cut", toolName: "read_file_content" },
            { type: "toolcall_delta", contentIndex: 0, delta: '{"fileId": "' },
          ],
        },
        {
          toolCalls: [
            { id: "t-read", name: "read_file_content", arguments: { fileId: ledgerId, offset: "2", limit: "2" } },
            { id: "t-sidecar", name: "query_sidecar", arguments: { fileIds: [ledgerId], fields: ["closing_balance", "_raw.classification"] } },
          ],
        },
        { text: "The ledger closes at 987.50." },
      ],
    });
    try {
      await session.handleSubmit("Summarise the ledger");
      const stopped = session.handleSubmit("Try again");
      await eventually(() => {
        const streaming = session.streamingMessage;
        expect(streaming?.role === "assistant" && streaming.content.some((block) => block.type === "toolCall")).toBe(true);
      }, { timeout: 15_000 });
      session.stop();
      await stopped;
      await session.handleSubmit("Go on");
      await eventually(() => expect(session.isStreaming).toBe(false), { timeout: 15_000 });

      const requests = (await control<ProxyRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
      expect(requests.map((r) => r.answered)).toEqual(["script", "script", "script", "script"]);
      const roles = (r: ProxyRequest) => r.body.context.messages.map((m) => m.role);
      expect(roles(requests[1]!)).toEqual(["user", "user"]);
      expect(roles(requests[2]!)).toEqual(["user", "user", "assistant", "toolResult", "user"]);
      expect(requests[2]!.body.context.messages[3]).toMatchObject({ toolCallId: "t-cut", isError: true, content: [{ type: "text", text: "Operation aborted" }] });

      const results = requests[3]!.body.context.messages.filter((m): m is ToolResultMessage => m.role === "toolResult").slice(-2);
      expect(results.map((r) => r.toolCallId)).toEqual(["t-read", "t-sidecar"]);
      expect(results[0]!.content[0]!.text).toBe("Opening 1,000.00\nFees 12.50\n\n[1 more lines in file. Use offset=4 to continue.]");
      expect(JSON.parse(results[1]!.content[0]!.text).results[ledgerId]).toMatchObject({
        closing_balance: 987.5,
        "_raw.classification": "bank_statement",
        _filePath: "/clients/ledger.md",
      });
      const last = session.messages.at(-1);
      expect(last?.role === "assistant" && last.content[0]?.type === "text" ? last.content[0].text : "").toBe("The ledger closes at 987.50.");
    } finally {
      session.dispose();
      await control("model/strict", { strict: false, conversationId });
    }
  }, 60_000);

  it("goes on after a safeguard stop of a model that gives every turn's call the same id", async () => {
    const conversationId = randomUUID();
    await control("model/strict", { strict: true, conversationId });
    const context = contextWithFiles([{ fileId: ledgerId, localPath: "/clients/ledger.md" }]);
    const session = new ChatSession({
      conversationId,
      model: MODEL,
      mode: "organize",
      backendUrl: standInBackend().url,
      orgId: () => firm.orgId,
      accessToken: async () => (await firm.client.auth.getSession()).data.session?.access_token ?? null,
      backend: supabaseChatBackend(firm.client),
      snapshots: { get: () => undefined, saveSoon: () => {}, saveNow: () => {}, saveDraftSoon: () => {} },
      fileBankState: () => context.fileBankState(),
      tools: () => [createReadFileContentTool(context, firm.files)],
      systemPrompt: () => "You help accountants.",
      tracer: quietTracer,
      notify: () => {},
      report: () => {},
    });
    session.setCaps({ maxTurns: 20, maxCostMicrodollars: 1_000_000_000, maxRepeatedToolCalls: 2 });
    // No ids in the scripts: the stand-in numbers the calls of each answer from 1, so every turn's is "toolu_1".
    const read = { toolCalls: [{ name: "read_file_content", arguments: { fileId: ledgerId, limit: 1 } }] };
    await control("model/scripts", { conversationId, scripts: [read, read, read, { text: "Read it." }] });
    try {
      await session.handleSubmit("Read the ledger");
      const card = session.messages.at(-2);
      expect(card?.role === "assistant" ? card.content[0] : undefined).toMatchObject({ type: "toolCall", name: "_agent_circuit_breaker_stop" });
      await session.continueWithExtendedBudget();

      const requests = (await control<ProxyRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
      expect(requests.map((r) => r.answered)).toEqual(["script", "script", "script", "script"]);
      const sent = requests[3]!.body.context.messages;
      expect(sent.map((m) => (m.role === "toolResult" ? `result ${m.toolCallId}` : m.role === "assistant" ? `calls ${m.content.map((b) => (b.type === "toolCall" ? b.id : "")).join(",")}` : m.role))).toEqual([
        "user",
        "calls toolu_1",
        "result toolu_1",
        "calls toolu_1_2",
        "result toolu_1_2",
        "calls toolu_1_3",
        "result toolu_1_3",
        `calls ${(card as { content: { id: string }[] }).content[0]!.id}`,
        `result ${(card as { content: { id: string }[] }).content[0]!.id}`,
        "user",
      ]);
      const results = sent.filter((m): m is ToolResultMessage => m.role === "toolResult");
      // Each read answers its own call; the two older ones are pruned to their one line.
      expect(results.slice(0, 3).map((r) => r.content[0]!.text)).toEqual([
        "read_file_content: ledger.md (4 lines)",
        "read_file_content: ledger.md (4 lines)",
        "Ledger 2024\n\n[3 more lines in file. Use offset=2 to continue.]",
      ]);
      // The stored history keeps the ids the model gave.
      expect(session.messages.filter((m): m is ToolResultMessage => m.role === "toolResult").map((m) => m.toolCallId).slice(0, 3)).toEqual(["toolu_1", "toolu_1", "toolu_1"]);
      const last = session.messages.at(-1);
      expect(last?.role === "assistant" && last.content[0]?.type === "text" ? last.content[0].text : "").toBe("Read it.");
    } finally {
      session.dispose();
      await control("model/strict", { strict: false, conversationId });
    }
  }, 60_000);
});
