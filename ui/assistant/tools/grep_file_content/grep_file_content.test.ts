import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contextWithFiles, firmAtStandIn, type FirmAtStandIn, HOOK_LIMIT_MS } from "../../../test-support/file_access_backend";
import { createGrepFileContentTool, grepLines } from "./grep_file_content";

const lines = (n: number, body: (i: number) => string) => Array.from({ length: n }, (_, i) => body(i + 1)).join("\n");

describe("grep of a file's lines", () => {
  const eight = lines(8, (i) => (i === 5 || i === 6 ? `Grand TOTAL ${i}` : `row ${i}`));
  it.each([
    { name: "context 1 around matches at 5 and 6, each line once", pattern: " total ", context: 1, text: "4- row 4\n5: Grand TOTAL 5\n6: Grand TOTAL 6\n7- row 7", matches: 2 },
    { name: "no context", pattern: "total", context: undefined, text: "5: Grand TOTAL 5\n6: Grand TOTAL 6", matches: 2 },
    { name: "a negative context as none", pattern: "TOTAL 6", context: -2, text: "6: Grand TOTAL 6", matches: 1 },
    { name: "context clipped at the file's ends", pattern: "row 1", context: 3, text: "1: row 1\n2- row 2\n3- row 3\n4- row 4", matches: 1 },
    { name: "no match", pattern: "absent", context: 2, text: "No matches found", matches: 0 },
  ])("$name", ({ pattern, context, text, matches }) => {
    expect(grepLines(eight, pattern, context)).toEqual({ matches, totalLines: 8, content: text });
  });

  it("stops at 100 matches; a blank pattern matches every line", () => {
    const result = grepLines(lines(150, (i) => `l${i}`), "   ", 0);
    expect(result.matches).toBe(100);
    const [body, note] = result.content.split("\n\n");
    expect(body!.split("\n")).toHaveLength(100);
    expect(body!.split("\n").at(-1)).toBe("100: l100");
    expect(note).toBe("[100 matches limit reached. Refine pattern for more]");
  });

  it.each([
    { name: "the byte limit", count: 60, note: "[50KB limit reached]" },
    { name: "both limits", count: 120, note: "[100 matches limit reached. Refine pattern for more. 50KB limit reached]" },
  ])("notes $name", ({ count, note }) => {
    const result = grepLines(lines(count, () => `hit ${"x".repeat(1000)}`), "hit", 0);
    const [body, shown] = result.content.split("\n\n");
    expect(shown).toBe(note);
    expect(new TextEncoder().encode(body).length).toBeLessThanOrEqual(51200);
    expect(body!.split("\n")).toHaveLength(50);
  });
});

describe("grep_file_content against the backend", () => {
  let firm: FirmAtStandIn;
  let fileId: string;
  beforeAll(async () => {
    firm = await firmAtStandIn();
    fileId = await firm.insertFile({ original_filename: "ledger.md", parsed_md: "Opening 10\nSubtotal 20\nTotal 30" });
  }, HOOK_LIMIT_MS);
  afterAll(() => firm.close());

  it("greps a conversation file and refuses one outside the conversation", async () => {
    const tool = createGrepFileContentTool(contextWithFiles([{ fileId, localPath: "/picked/ledger.md" }]), firm.files);
    const signal = new AbortController().signal;
    const result = await tool.execute("c", { fileId, pattern: "TOTAL" }, signal, () => {});
    expect(result.content[0]!.text).toBe("2: Subtotal 20\n3: Total 30");
    expect(result.details).toEqual({ matches: 2, totalLines: 3, content: "2: Subtotal 20\n3: Total 30" });
    await expect(tool.execute("c", { fileId: firm.otherFirmFileId, pattern: "secret" }, signal, () => {})).rejects.toThrow(
      `File ${firm.otherFirmFileId} is not available in the current desktop conversation context.`,
    );
  });
});
