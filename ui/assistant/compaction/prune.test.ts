import { describe, expect, it } from "vitest";

import type { AgentMessage, ToolResultMessage } from "../messages";
import { assistant, callingTool, toolResult, user } from "../../test-support/history_fixtures";
import { prunedLine, pruneToolResults } from "./prune";

describe("pruning older tool results", () => {
  it("sends the first three of five results as one line each and the last two in full, leaving the history whole", () => {
    const history: AgentMessage[] = [user("Sort the Reyes folder")];
    for (let i = 1; i <= 5; i++) {
      history.push(callingTool(`t${i}`, "grep_file_content", { fileId: `f${i}`, pattern: "total" }));
      history.push(toolResult(`t${i}`, "grep_file_content", `${i}: Total   wages\n\n${"line ".repeat(20)}`));
    }
    history.push(assistant("Done."));
    const copy = structuredClone(history);

    const pruned = pruneToolResults(history);

    const texts = pruned.filter((m): m is ToolResultMessage => m.role === "toolResult").map((m) => m.content[0]!.text);
    expect(texts.slice(0, 3)).toEqual([
      "grep_file_content: 1: Total wages line line line …",
      "grep_file_content: 2: Total wages line line line …",
      "grep_file_content: 3: Total wages line line line …",
    ]);
    expect(texts.slice(3)).toEqual([(history[8] as ToolResultMessage).content[0]!.text, (history[10] as ToolResultMessage).content[0]!.text]);
    expect(history).toEqual(copy);
    // Other fields of a pruned result stay.
    expect(pruned[2]).toMatchObject({ toolCallId: "t1", toolName: "grep_file_content", details: {}, isError: false });
  });

  it("passes a history with two results or fewer unchanged", () => {
    const history = [user("a"), callingTool("t1", "search_files", {}), toolResult("t1", "search_files", "x".repeat(500))];
    expect(pruneToolResults(history)).toEqual(history);
  });

  const cases: { name: string; result: ToolResultMessage; args?: Record<string, unknown>; line: string }[] = [
    {
      name: "query_sidecar with fields",
      result: toolResult("c", "query_sidecar", "{…}", { results: { f1: {}, f2: {}, f3: {} } }),
      args: { fileIds: ["f1", "f2", "f3"], fields: ["classification", "metadata.data.tax_year"] },
      line: "query_sidecar: returned envelope for 3 files (fields: classification,metadata.data.tax_year)",
    },
    {
      name: "query_sidecar without fields",
      result: toolResult("c", "query_sidecar", "{…}", { results: { f1: {} } }),
      args: { fileIds: ["f1"] },
      line: "query_sidecar: returned envelope for 1 files",
    },
    {
      name: "organize_files ready",
      result: toolResult("c", "organize_files", "{…}", { results: [{}, {}], preflight: { ready: true, issues: [] } }),
      line: "organize_files: 2 operations queued for human review (ready)",
    },
    {
      name: "organize_files not ready",
      result: toolResult("c", "organize_files", "{…}", {
        results: [{}, {}, {}],
        preflight: { ready: false, issues: [{ code: "validation", message: "a" }, { code: "chainRename", message: "b" }] },
      }),
      line: "organize_files: 3 operations queued for human review (not-ready (2 issues))",
    },
    {
      name: "search_files, short enough to keep whole",
      result: toolResult("c", "search_files", '{\n  "mode": "browse"\n}'),
      line: 'search_files: { "mode": "browse" }',
    },
    {
      name: "read_file_content with its details",
      result: toolResult("c", "read_file_content", "a\nb", { fileName: "W-2 Acme.pdf", totalLines: 340, truncated: true }),
      line: "read_file_content: W-2 Acme.pdf (340 lines) (truncated)",
    },
    {
      name: "read_file_content without a line count",
      result: toolResult("c", "read_file_content", "a", { fileName: "notes.txt" }),
      line: "read_file_content: notes.txt (? lines)",
    },
    {
      name: "read_file_content without a file name (an error result)",
      result: toolResult("c", "read_file_content", "File f9 does not have processed content available yet.", {}, true),
      line: "read_file_content: File f9 does not have processe…",
    },
    {
      name: "another tool",
      result: toolResult("c", "edit_pdf", "Größe", {}),
      line: "edit_pdf: 5 chars / 7 bytes [pruned older tool result]",
    },
    {
      name: "an error of a tool whose summariser needs details it lacks",
      result: toolResult("c", "query_sidecar", "query_sidecar lookup budget is 200", {}, true),
      line: "query_sidecar: 34 chars / 34 bytes (error) [pruned older tool result]",
    },
  ];

  it.each(cases)("summarises $name", ({ result, args, line }) => {
    const call = args !== undefined ? { type: "toolCall" as const, id: "c", name: result.toolName, arguments: args } : undefined;
    expect(prunedLine(result, call)).toBe(line);
  });

  it("finds a query's fields from its own call when a model numbers its calls per turn", () => {
    const history = [
      callingTool("toolu_1", "query_sidecar", { fileIds: ["a"], fields: ["classification"] }),
      toolResult("toolu_1", "query_sidecar", "{}", { results: { a: {} } }),
      callingTool("toolu_1", "query_sidecar", { fileIds: ["a", "b"], fields: ["total", "due_date"] }),
      toolResult("toolu_1", "query_sidecar", "{}", { results: { a: {}, b: {} } }),
      callingTool("t3", "search_files", {}),
      toolResult("t3", "search_files", "x"),
      callingTool("t4", "search_files", {}),
      toolResult("t4", "search_files", "y"),
    ];
    const pruned = pruneToolResults(history);
    expect([1, 3].map((i) => (pruned[i] as ToolResultMessage).content[0]!.text)).toEqual([
      "query_sidecar: returned envelope for 1 files (fields: classification)",
      "query_sidecar: returned envelope for 2 files (fields: total,due_date)",
    ]);
  });

  it("finds a query's fields from the call that asked for it", () => {
    const history = [
      callingTool("q1", "query_sidecar", { fileIds: ["a"], fields: ["classification"] }),
      toolResult("q1", "query_sidecar", "{}", { results: { a: {} } }),
      callingTool("t2", "search_files", {}),
      toolResult("t2", "search_files", "x"),
      callingTool("t3", "search_files", {}),
      toolResult("t3", "search_files", "y"),
    ];
    expect((pruneToolResults(history)[1] as ToolResultMessage).content).toEqual([
      { type: "text", text: "query_sidecar: returned envelope for 1 files (fields: classification)" },
    ]);
  });

  // The one-line form counts characters as code points: a surrogate pair is one character and is never
  // cut in half, and a run of white space of any kind is one blank wherever it stands.
  it.each([
    { name: "exactly 30 characters", text: "a".repeat(30), line: `search_files: ${"a".repeat(30)}` },
    { name: "31 characters", text: "a".repeat(31), line: `search_files: ${"a".repeat(30)}…` },
    { name: "accented letters of two bytes", text: "Größe Übersicht für Müller GmbH & Co. KG", line: "search_files: Größe Übersicht für Müller Gmb…" },
    { name: "Chinese text of three bytes", text: "发票金额合计一百二十元整，到期日二〇二五年一月三十一日，请按时付款。谢谢", line: "search_files: 发票金额合计一百二十元整，到期日二〇二五年一月三十一日，请按…" },
    { name: "surrogate pairs across the cut", text: "📄".repeat(29) + "😀🧾x", line: `search_files: ${"📄".repeat(29)}😀…` },
    { name: "30 surrogate pairs kept whole", text: "𝟘".repeat(30), line: `search_files: ${"𝟘".repeat(30)}` },
    { name: "a lone surrogate counts as one", text: "\ud83d" + "b".repeat(29) + "c", line: `search_files: \ud83d${"b".repeat(29)}…` },
    { name: "white space runs at the cut", text: `${"w".repeat(29)} \n\t  \u3000tail`, line: `search_files: ${"w".repeat(29)} …` },
    { name: "white space run ending the text", text: `${"w".repeat(29)}\n\n\n`, line: `search_files: ${"w".repeat(29)} ` },
    { name: "leading and inner runs", text: "\n\n  Total\u00a0\u00a0wages\r\n\tdue", line: "search_files:  Total wages due" },
    { name: "an empty result", text: "", line: "search_files: " },
  ])("keeps the head of $name", ({ text, line }) => {
    expect(prunedLine(toolResult("c", "search_files", text), undefined)).toBe(line);
  });
});
