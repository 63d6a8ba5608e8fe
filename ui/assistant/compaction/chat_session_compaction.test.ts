// A chat session's long conversation against the stand-in's scripted model: the checkpoint is made
// before the message goes out, older tool results travel pruned, and a failed summary never stops
// the message.

import { randomUUID } from "node:crypto";

import { beforeAll, describe, expect, it } from "vitest";

import { demoAccessToken } from "../../test-support/demo_session";
import { control, standInBackend } from "../../test-support/stand_in_backend";
import { ChatSession, CONTINUE_TEXT } from "../chat/chat_session";
import { COMPACTION_SUMMARY_PREFIX } from "../loop/model_messages";
import type { AgentMessage, AgentModel } from "../messages";
import { assistant, callingTool, sized, toolResult, user } from "../../test-support/history_fixtures";
import { SUMMARY_SYSTEM_PROMPT, WORKSPACE_NOTE } from "./summary_prompt";

const SMALL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 4_000, contextWindow: 30_000 };

interface ProxyRequest {
  conversationId: string | null;
  body: { context: { systemPrompt: string; messages: { role: string; content: { type: string; text: string }[] | string }[] }; options: Record<string, unknown> };
}

let token = "";
beforeAll(async () => {
  token = await demoAccessToken();
});

function session(history: AgentMessage[], model: AgentModel = SMALL) {
  const { url, demo } = standInBackend();
  const conversationId = randomUUID();
  const reports: unknown[] = [];
  const chat = new ChatSession({
    conversationId,
    model,
    mode: "organize",
    backendUrl: url,
    orgId: () => demo.orgId,
    accessToken: async () => token,
    backend: { currentUserId: async () => ({ id: demo.userId }), closeAgentPrompt: async () => ({ error: null }) },
    snapshots: { get: () => ({ messages: history }), saveSoon() {}, saveNow() {}, saveDraftSoon() {} },
    fileBankState: () => undefined,
    tools: () => [],
    systemPrompt: () => "You help an accounting firm with its clients' documents.",
    tracer: { startSpan: () => ({ setAttributes() {}, setStatus() {}, end() {} }), withActive: (_s, work) => work(), setConversationId() {} },
    notify: () => {},
    report: (error) => void reports.push(error),
    reportCompaction: (error) => void reports.push(error),
  });
  return { chat, conversationId, reports };
}

async function requestsOf(conversationId: string): Promise<ProxyRequest[]> {
  return (await control<ProxyRequest[]>("model/requests")).filter((r) => r.conversationId === conversationId);
}

function textsOf(message: ProxyRequest["body"]["context"]["messages"][number]): string {
  return typeof message.content === "string" ? message.content : message.content.map((b) => b.text).join("\n");
}

const u1 = user("Sort the Reyes folder");
const a1 = assistant("Sorted into Income and Deductions.");
const big = user(sized(21_000, "w"));
const a2 = assistant("Noted.");

describe("a long conversation in a chat session", () => {
  it("is checkpointed before the next message, which then goes out with the checkpoint and the kept part", async () => {
    const { chat, conversationId, reports } = session([u1, a1, big, a2]);
    await control("model/scripts", { conversationId, scripts: [{ text: "## Goal\nSort the Reyes folder" }, { text: "Renamed." }] });
    const before = chat.revision;

    expect(await chat.handleSubmit("Now rename the W-2s")).toBe("sent");

    const [summary, turn] = await requestsOf(conversationId);
    expect(summary!.body.context.systemPrompt).toBe(SUMMARY_SYSTEM_PROMPT);
    expect(summary!.body.options).toEqual({ maxTokens: 4_000 });
    const checkpoint = `## Goal\nSort the Reyes folder\n\n${WORKSPACE_NOTE}`;
    expect(turn!.body.context.messages.map(textsOf)).toEqual([
      `${COMPACTION_SUMMARY_PREFIX}\n\n<summary>\n${checkpoint}\n</summary>`,
      textsOf({ role: "user", content: big.content as { type: string; text: string }[] }),
      "Noted.",
      "Now rename the W-2s",
    ]);
    expect(chat.messages[0]).toMatchObject({ role: "compactionSummary", summary: checkpoint });
    expect(chat.messages.map((m) => m.role)).toEqual(["compactionSummary", "user", "assistant", "user", "assistant"]);
    expect(chat.revision).toBeGreaterThan(before);
    expect(reports).toEqual([]);
  });

  it("still sends the message, with the whole history, when the summary fails", async () => {
    const { chat, conversationId } = session([u1, a1, big, a2]);
    await control("model/scripts", { conversationId, scripts: [{ errorMessage: "Proxy error: overloaded" }, { text: "Renamed." }] });

    await chat.handleSubmit("Now rename the W-2s");

    const sent = await requestsOf(conversationId);
    expect(sent).toHaveLength(2);
    expect(sent[1]!.body.context.messages.map(textsOf).at(0)).toBe("Sort the Reyes folder");
    expect(sent[1]!.body.context.messages).toHaveLength(5);
    expect(chat.messages.some((m) => m.role === "compactionSummary")).toBe(false);
    expect(chat.messages.at(-1)).toMatchObject({ role: "assistant", content: [{ type: "text", text: "Renamed." }] });
  });

  it("never compacts a Continue anyway request", async () => {
    const { chat, conversationId } = session([u1, a1, big, a2]);
    await control("model/scripts", { conversationId, scripts: [{ text: "Continuing." }] });

    await chat.continueWithExtendedBudget();

    const sent = await requestsOf(conversationId);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.body.context.messages.map(textsOf).at(-1)).toBe(CONTINUE_TEXT);
  });

  it("sends older tool results pruned while the conversation keeps them whole", async () => {
    const history: AgentMessage[] = [user("What is in the folder?")];
    for (let i = 1; i <= 4; i++) {
      history.push(callingTool(`t${i}`, "search_files", { query: `form ${i}` }), toolResult(`t${i}`, "search_files", `{ "mode": "search", "n": ${i} } ${"x".repeat(50)}`));
    }
    history.push(assistant("Four searches done."));
    const { chat, conversationId } = session(history, { ...SMALL, contextWindow: 1_000_000 });
    await control("model/scripts", { conversationId, scripts: [{ text: "Done." }] });

    await chat.handleSubmit("Summarise");

    const [sent] = await requestsOf(conversationId);
    const results = sent!.body.context.messages.filter((m) => m.role === "toolResult").map(textsOf);
    expect(results).toEqual([
      'search_files: { "mode": "search", "n": 1 } x…',
      'search_files: { "mode": "search", "n": 2 } x…',
      (history[6] as { content: { text: string }[] }).content[0]!.text,
      (history[8] as { content: { text: string }[] }).content[0]!.text,
    ]);
    const kept = chat.messages.filter((m) => m.role === "toolResult") as { content: { text: string }[] }[];
    expect(kept.map((m) => m.content[0]!.text)).toEqual([2, 4, 6, 8].map((i) => (history[i] as { content: { text: string }[] }).content[0]!.text));
  });
});

