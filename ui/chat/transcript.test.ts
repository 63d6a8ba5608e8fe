import { describe, expect, it } from "vitest";

import { zeroUsage, type AgentMessage, type AssistantContent, type AssistantMessage, type ToolResultMessage } from "../assistant/messages";
import { deriveTranscript, rawMarkdownOf } from "./transcript";

const user = (content: string | { type: "text"; text: string }[]): AgentMessage => ({ role: "user", content, timestamp: 1 });

function assistant(content: AssistantContent[], extra: Partial<AssistantMessage> = {}): AssistantMessage {
  return { role: "assistant", content, api: "anthropic-messages", provider: "anthropic", model: "m", usage: zeroUsage(), stopReason: "stop", timestamp: 2, ...extra };
}

function result(toolCallId: string, toolName: string, text: string, extra: Partial<ToolResultMessage> = {}): ToolResultMessage {
  return { role: "toolResult", toolCallId, toolName, content: [{ type: "text", text }], details: {}, isError: false, timestamp: 3, ...extra };
}

const call = (id: string, name: string, args: Record<string, unknown> = {}): AssistantContent => ({ type: "toolCall", id, name, arguments: args });

const pdfProposal = {
  message: "Validation passed. No files have been created yet — review and approve in the UI.",
  pickedRoot: "/home/ana/Clients",
  operations: [{ operationType: "rotatePages", sourcePath: "/home/ana/Clients/a.pdf", pageNumbers: [1], rotationDegrees: 90, outputPath: "/home/ana/Clients/a-1.pdf" }],
  validation: [{ index: 0, ok: true, message: "ok", pageCount: 3 }],
};

describe("transcript", () => {
  it("folds tool results into their calls, numbers the messages and hides failures without content", () => {
    const shown = deriveTranscript([
      user("Find the W-2s"),
      assistant([{ type: "text", text: "Looking." }, call("t1", "search_files", { query: "W-2" }), call("t2", "read_file_content", { fileId: "f" })]),
      result("t1", "search_files", "2 files"),
      result("t2", "read_file_content", "File f is not available", { isError: true }),
      assistant([{ type: "text", text: "" }], { stopReason: "error", errorMessage: "Proxy error: 500 Internal Server Error" }),
      assistant([{ type: "text", text: "Half an ans" }], { stopReason: "error", errorMessage: "network lost" }),
      user([{ type: "text", text: "" }]),
      user([{ type: "text", text: "Thanks" }]),
    ]);
    expect(shown.map((m) => [m.id, m.role])).toEqual([
      ["msg-0", "user"],
      ["msg-1", "assistant"],
      ["msg-2", "assistant"],
      ["msg-3", "user"],
    ]);
    expect(shown[1]!.parts).toEqual([
      { type: "text", content: "Looking." },
      { type: "tool-call", toolCallId: "t1", name: "search_files", input: { query: "W-2" }, output: "2 files", state: "completed" },
      { type: "tool-call", toolCallId: "t2", name: "read_file_content", input: { fileId: "f" }, output: "File f is not available", state: "error" },
    ]);
    // What streamed before a failure stays.
    expect(shown[2]!.parts).toEqual([{ type: "text", content: "Half an ans" }]);
  });

  it("joins consecutive thinking blocks, shows a loader for a message without content and marks the streaming one", () => {
    const streaming = assistant([]);
    const shown = deriveTranscript(
      [
        user("Rotate page 2"),
        assistant([
          { type: "thinking", thinking: "Page 2 is sideways." },
          { type: "thinking", thinking: "Use rotatePages." },
          { type: "text", text: "I'll rotate it." },
          call("t9", "edit_pdf", {}),
        ]),
      ],
      streaming,
    );
    expect(shown[1]!.parts.slice(0, 2)).toEqual([
      { type: "thinking", content: "Page 2 is sideways.\nUse rotatePages." },
      { type: "text", content: "I'll rotate it." },
    ]);
    expect(shown[1]!.parts[2]).toMatchObject({ type: "tool-call", state: "input-complete", output: undefined });
    expect(shown[2]).toEqual({ id: "msg-2", role: "assistant", parts: [{ type: "loader" }], streaming: true });
    expect(shown[1]!.streaming).toBe(false);
  });

  it("shows a compaction summary as its own notice of at most 220 characters", () => {
    const summary = "s".repeat(500);
    const shown = deriveTranscript([
      user("old question"),
      { role: "compactionSummary", summary, tokensBefore: 900_000, timestamp: 4 },
      user("new question"),
      { role: "compactionSummary", summary: "short", tokensBefore: 10, timestamp: 5 },
    ]);
    expect(shown.map((m) => m.parts[0])).toEqual([
      { type: "text", content: "old question" },
      { type: "compaction-notice", content: `${"s".repeat(220)}…` },
      { type: "text", content: "new question" },
      { type: "compaction-notice", content: "short" },
    ]);
  });

  it("reads a proposal tool's result as its proposal and merges the page's review state over the stored one", () => {
    const history = [
      user("Fix the scan"),
      assistant([call("p1", "edit_pdf", { operations: [] }), call("p2", "edit_pdf"), call("p3", "edit_pdf"), call("p4", "search_files")]),
      result("p1", "edit_pdf", JSON.stringify(pdfProposal)),
      result("p2", "edit_pdf", JSON.stringify({ toolResult: pdfProposal, userReview: { decision: "partial" }, execution: { status: "done" } })),
      // Cut for storage, the text is no longer a proposal: it stays text.
      result("p3", "edit_pdf", `${JSON.stringify(pdfProposal).slice(0, 40)}\n…[truncated for storage]`),
      result("p4", "search_files", JSON.stringify(pdfProposal)),
    ];
    const parts = (reviews?: Map<string, Record<string, unknown>>) =>
      deriveTranscript(history, undefined, reviews)[1]!.parts.map((p) => (p.type === "tool-call" ? p.output : null));

    const [plain, stored, truncated, other] = parts();
    expect(plain).toEqual(pdfProposal);
    expect(stored).toEqual({ toolResult: pdfProposal, userReview: { decision: "partial" }, execution: { status: "done" } });
    expect(typeof truncated).toBe("string");
    expect(other).toBe(JSON.stringify(pdfProposal));

    const [reviewed, overridden] = parts(new Map([
      ["p1", { userReview: { decision: "apply" } }],
      ["p2", { execution: { status: "running" } }],
    ]));
    expect(reviewed).toEqual({ toolResult: pdfProposal, userReview: { decision: "apply" } });
    expect(overridden).toEqual({ toolResult: pdfProposal, userReview: { decision: "partial" }, execution: { status: "running" } });
  });

  it("keeps an error result of a proposal tool as text, and falls back to a result's details when its text is blank", () => {
    const shown = deriveTranscript([
      assistant([call("e1", "edit_pdf"), call("d1", "grep_file_content"), call("d2", "grep_file_content")]),
      result("e1", "edit_pdf", JSON.stringify(pdfProposal), { isError: true }),
      result("d1", "grep_file_content", " ", { details: { matches: 0 } }),
      result("d2", "grep_file_content", "", { details: "No matches found" }),
    ]);
    expect(shown[0]!.parts.map((p) => (p.type === "tool-call" ? [p.state, p.output] : null))).toEqual([
      ["error", JSON.stringify(pdfProposal)],
      ["completed", '{"matches":0}'],
      ["completed", "No matches found"],
    ]);
  });

  it("gives the raw Markdown of a message as its text parts joined by line breaks", () => {
    const [shown] = deriveTranscript([assistant([{ type: "text", text: "# Title" }, call("x", "search_files"), { type: "text", text: "| a | b |" }])]);
    expect(rawMarkdownOf(shown!)).toBe("# Title\n| a | b |");
  });
});
