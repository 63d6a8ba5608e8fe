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
  it("drops what an aborted or failed call left empty, and the tool calls it never answered", () => {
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
    expect(sent.map((m) => m.role)).toEqual(["user", "user", "assistant", "user", "assistant", "toolResult", "assistant"]);
    expect((sent[2] as AssistantMessage).content).toEqual([{ type: "text", text: "Renaming " }]);
    expect((sent[4] as AssistantMessage).content).toEqual([{ type: "toolCall", id: "t-ok", name: "search_files", arguments: {} }]);
    expect((sent[6] as AssistantMessage).content).toEqual([{ type: "text", text: "Done." }]);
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
});
