import { describe, expect, it } from "vitest";

import { STORAGE_TRUNCATION_MARKER, toStoredDraft, toStoredMessage, toStoredMessages } from "./stored_messages";

const text = (length: number) => "x".repeat(length);
const toolResult = (toolName: string, body: string) => ({
  role: "toolResult",
  toolCallId: "call-1",
  toolName,
  content: [{ type: "text", text: body }],
  details: { rows: [1, 2, 3] },
  isError: false,
  timestamp: 1,
});

describe("stored form of messages", () => {
  it("drops the reasoning of assistant messages and keeps every other block", () => {
    const message = {
      role: "assistant",
      content: [
        { type: "thinking", thinking: "hmm" },
        { type: "text", text: text(5000) },
        { type: "toolCall", id: "c", name: "read_file", arguments: {} },
      ],
      stopReason: "toolUse",
    };
    expect(toStoredMessage(message)).toEqual({ ...message, content: [message.content[1], message.content[2]] });
  });

  it.each([
    [2_000, text(2_000)],
    [2_001, text(2_000) + "\n…[truncated for storage]"],
    [10, text(10)],
  ])("a tool result of %i characters is stored as its cut text without details", (length, stored) => {
    const result = toStoredMessage(toolResult("search_files", text(length)));
    expect(result.content).toEqual([{ type: "text", text: stored }]);
    expect("details" in result).toBe(false);
    expect(result).toMatchObject({ toolCallId: "call-1", toolName: "search_files", isError: false, timestamp: 1 });
  });

  it.each(["edit_pdf", "organize_files", "_agent_circuit_breaker_stop"])(
    "a %s result keeps its whole text and details, so its card still parses after a tab switch",
    (toolName) => {
      const proposal = JSON.stringify({ message: "m", pickedRoot: "/r", operations: Array.from({ length: 80 }, (_, i) => ({ id: `op-${i}`, sourcePath: `/r/file-${i}.pdf` })), validation: [] });
      expect(proposal.length).toBeGreaterThan(2_000);
      const stored = toStoredMessage(toolResult(toolName, proposal));
      expect(stored).toEqual(toolResult(toolName, proposal));
      expect(JSON.parse((stored.content as Array<{ text: string }>)[0]!.text)).toHaveProperty("operations");
    },
  );

  it("leaves user messages, summaries and non-text blocks unchanged", () => {
    const user = { role: "user", content: text(3_000), timestamp: 1 };
    const summary = { role: "compactionSummary", summary: text(3_000), tokensBefore: 9, timestamp: 2 };
    const image = { role: "toolResult", toolName: "read_file", content: [{ type: "image", data: text(3_000) }] };
    const stored = toStoredMessages([user, summary, image]);
    expect(stored[0]).toBe(user);
    expect(stored[1]).toBe(summary);
    expect(stored[2]).toEqual(image);
  });

  it.each([
    [50_000, text(50_000)],
    [50_001, text(50_000) + STORAGE_TRUNCATION_MARKER],
  ])("a draft of %i characters", (length, stored) => {
    expect(toStoredDraft(text(length))).toBe(stored);
  });
});
