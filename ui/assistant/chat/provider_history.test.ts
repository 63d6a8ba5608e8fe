import { describe, expect, it } from "vitest";

import { zeroUsage, type AgentMessage, type AssistantMessage } from "../messages";
import { toProviderMessages } from "./provider_history";

const assistant = (content: AssistantMessage["content"], stopReason: AssistantMessage["stopReason"], errorMessage?: string): AssistantMessage => ({
  role: "assistant",
  content,
  api: "anthropic-messages",
  provider: "anthropic",
  model: "m",
  usage: zeroUsage(),
  stopReason,
  ...(errorMessage !== undefined ? { errorMessage } : {}),
  timestamp: 1,
});

describe("history for the provider", () => {
  it("drops what an aborted or failed call left empty, and answers the tool calls it never ran", () => {
    const history: AgentMessage[] = [
      { role: "user", content: "Rename them", timestamp: 0 },
      assistant([{ type: "text", text: "" }], "error", "Proxy error: 500"),
      { role: "user", content: "Again", timestamp: 2 },
      assistant([{ type: "text", text: "Renaming " }, { type: "toolCall", id: "t-cut", name: "organize_files", arguments: {} }], "aborted", "Request aborted by user"),
      { role: "user", content: "Go on", timestamp: 3 },
      assistant([{ type: "toolCall", id: "t-ok", name: "search_files", arguments: {} }], "aborted"),
      { role: "toolResult", toolCallId: "t-ok", toolName: "search_files", content: [{ type: "text", text: "Operation aborted" }], details: {}, isError: true, timestamp: 4 },
      assistant([{ type: "text", text: "Done." }, { type: "thinking", thinking: " " }], "stop"),
    ];
    const sent = toProviderMessages(history);
    expect(sent.map((m) => m.role)).toEqual(["user", "user", "assistant", "toolResult", "user", "assistant", "toolResult", "assistant"]);
    expect((sent[2] as AssistantMessage).content).toEqual([
      { type: "text", text: "Renaming " },
      { type: "toolCall", id: "t-cut", name: "organize_files", arguments: {} },
    ]);
    expect(sent[3]).toMatchObject({ role: "toolResult", toolCallId: "t-cut", toolName: "organize_files", content: [{ type: "text", text: "Operation aborted" }], isError: true });
    expect((sent[5] as AssistantMessage).content).toEqual([{ type: "toolCall", id: "t-ok", name: "search_files", arguments: {} }]);
    expect(sent[6]).toBe(history[6]);
    expect((sent[7] as AssistantMessage).content).toEqual([{ type: "text", text: "Done." }]);
  });

  it("passes a finished history through as it is", () => {
    const history: AgentMessage[] = [
      { role: "user", content: "Hi", timestamp: 0 },
      assistant([{ type: "toolCall", id: "a", name: "search_files", arguments: {} }], "toolUse"),
      { role: "toolResult", toolCallId: "a", toolName: "search_files", content: [{ type: "text", text: "0 files" }], details: {}, isError: false, timestamp: 2 },
      assistant([{ type: "text", text: "Nothing yet." }], "stop"),
    ];
    const sent = toProviderMessages(history);
    expect(sent).toEqual(history);
    expect(sent[1]).toBe(history[1]);
  });

  it("puts each call's results right after it in call order, answers the missing ones and leaves out strays", () => {
    const result = (id: string, text: string, timestamp: number): AgentMessage => ({
      role: "toolResult",
      toolCallId: id,
      toolName: "read_file_content",
      content: [{ type: "text", text }],
      details: {},
      isError: false,
      timestamp,
    });
    const call = (id: string) => ({ type: "toolCall" as const, id, name: "read_file_content", arguments: { fileId: id } });
    const history: AgentMessage[] = [
      { role: "user", content: "Read both", timestamp: 0 },
      result("stray", "from a call no message holds", 1),
      assistant([call("a"), call("b"), call("c")], "toolUse"),
      result("b", "B", 3),
      { role: "user", content: "steered in between", timestamp: 4 },
      result("a", "A", 5),
      result("a", "A again", 6),
      assistant([{ type: "text", text: "Both read." }], "stop"),
    ];
    const sent = toProviderMessages(history);
    expect(sent.map((m) => (m.role === "toolResult" ? `result ${m.toolCallId}: ${m.content[0]!.text}` : m.role))).toEqual([
      "user",
      "assistant",
      "result a: A",
      "result b: B",
      "result c: Operation aborted",
      "user",
      "assistant",
    ]);
  });

  // A model or proxy that numbers its calls per turn gives every turn the same ids; a provider refuses an
  // id used twice in one request, and pairing by id alone would hang the second turn's result on the first.
  const search = (id: string) => ({ type: "toolCall" as const, id, name: "search_files", arguments: { query: "acme" } });
  const found = (id: string, text: string, timestamp: number): AgentMessage => ({
    role: "toolResult",
    toolCallId: id,
    toolName: "search_files",
    content: [{ type: "text", text }],
    details: {},
    isError: false,
    timestamp,
  });
  const shown = (sent: readonly AgentMessage[]) =>
    sent.map((m) => {
      if (m.role === "toolResult") return `result ${m.toolCallId}: ${m.content[0]!.text}`;
      if (m.role === "assistant") return `calls ${m.content.flatMap((b) => (b.type === "toolCall" ? [b.id] : [])).join(",")}`;
      return m.role;
    });
  const repeatedIds: { name: string; history: AgentMessage[]; sent: string[] }[] = [
    {
      name: "the same id in three turns",
      history: [
        { role: "user", content: "Find it", timestamp: 0 },
        assistant([search("toolu_1")], "toolUse"),
        found("toolu_1", "first", 2),
        assistant([search("toolu_1")], "toolUse"),
        found("toolu_1", "second", 3),
        assistant([search("toolu_1")], "toolUse"),
        found("toolu_1", "third", 4),
      ],
      sent: ["user", "calls toolu_1", "result toolu_1: first", "calls toolu_1_2", "result toolu_1_2: second", "calls toolu_1_3", "result toolu_1_3: third"],
    },
    {
      name: "a repeated id whose second result an abort never wrote",
      history: [
        { role: "user", content: "Find it", timestamp: 0 },
        assistant([search("toolu_1")], "toolUse"),
        found("toolu_1", "first", 2),
        assistant([search("toolu_1")], "aborted"),
        { role: "user", content: "Go on", timestamp: 3 },
      ],
      sent: ["user", "calls toolu_1", "result toolu_1: first", "calls toolu_1_2", "result toolu_1_2: Operation aborted", "user"],
    },
    {
      name: "the same id twice in one message, and a fresh name already taken",
      history: [
        { role: "user", content: "Find both", timestamp: 0 },
        assistant([search("toolu_1_2"), search("toolu_1"), search("toolu_1")], "toolUse"),
        found("toolu_1_2", "zero", 2),
        found("toolu_1", "one", 3),
        found("toolu_1", "two", 4),
      ],
      sent: ["user", "calls toolu_1_2,toolu_1,toolu_1_3", "result toolu_1_2: zero", "result toolu_1: one", "result toolu_1_3: two"],
    },
    {
      name: "ids with characters the providers refuse, or none",
      history: [
        { role: "user", content: "Find it", timestamp: 0 },
        assistant([search("call 1/a"), search("")], "toolUse"),
        found("call 1/a", "spaced", 2),
        found("", "unnamed", 3),
      ],
      sent: ["user", "calls call_1_a,call", "result call_1_a: spaced", "result call: unnamed"],
    },
  ];
  for (const c of repeatedIds) {
    it(`sends every call under an id of its own and its own result with it: ${c.name}`, () => {
      const before = structuredClone(c.history);
      expect(shown(toProviderMessages(c.history))).toEqual(c.sent);
      expect(c.history).toEqual(before);
    });
  }
});
