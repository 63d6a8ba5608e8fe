import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { firmAtStandIn, contextWithFiles, type FirmAtStandIn, HOOK_LIMIT_MS } from "../../../test-support/file_access_backend";
import { truncateToLimits, utf8Bytes } from "../file_access/truncate";
import { createReadFileContentTool, readWindow } from "./read_file_content";

const numbered = (n: number, body = (i: number) => `line ${i}`) => Array.from({ length: n }, (_, i) => body(i + 1)).join("\n");

describe("UTF-8 sizes", () => {
  it.each([
    ["", 0],
    ["abc", 3],
    ["é", 2],
    ["€", 3],
    ["😀", 4],
    ["a\u{10348}é€", 1 + 4 + 2 + 3],
    ["\ud800x", 3 + 1],
  ])("%j is %i bytes, as an encoder counts", (text, bytes) => {
    expect(utf8Bytes(text)).toBe(bytes);
    expect(utf8Bytes(text)).toBe(new TextEncoder().encode(text).length);
  });
});

describe("truncateToLimits", () => {
  it.each([
    { name: "within both limits", text: numbered(3), lines: 10, bytes: 100, kept: numbered(3), by: null },
    { name: "the line limit", text: numbered(5), lines: 2, bytes: 1000, kept: numbered(2), by: "lines" },
    // "line 1\nline 2" is 13 bytes; the third line would make 20.
    { name: "the byte limit, whole lines only", text: numbered(5), lines: 100, bytes: 19, kept: numbered(2), by: "bytes" },
    { name: "a first line over the byte limit", text: "x".repeat(30), lines: 100, bytes: 29, kept: "", by: "bytes" },
    { name: "multi-byte characters counted in bytes", text: "éé\néé", lines: 100, bytes: 8, kept: "éé", by: "bytes" },
  ])("stops at $name", ({ text, lines, bytes, kept, by }) => {
    const cut = truncateToLimits(text, lines, bytes);
    expect(cut.text).toBe(kept);
    expect(cut.truncatedBy).toBe(by);
    expect(cut.truncated).toBe(by !== null);
    expect(cut.totalLines).toBe(text.split("\n").length);
    expect(cut.outputLines).toBe(kept === "" && by !== null ? 0 : kept.split("\n").length);
  });
});

describe("a read window", () => {
  const five = numbered(5);
  it.each([
    { name: "no offset or limit", offset: undefined, limit: undefined, text: five },
    { name: "offset 0 as line 1", offset: 0, limit: undefined, text: five },
    { name: "a negative offset as line 1", offset: -4, limit: 2, text: "line 1\nline 2\n\n[3 more lines in file. Use offset=3 to continue.]" },
    { name: "offset and limit", offset: 2, limit: 2, text: "line 2\nline 3\n\n[2 more lines in file. Use offset=4 to continue.]" },
    { name: "the last line", offset: 5, limit: undefined, text: "line 5" },
    { name: "limit 0", offset: undefined, limit: 0, text: "\n\n[5 more lines in file. Use offset=1 to continue.]" },
    { name: "limit 0 after an offset", offset: 3, limit: 0, text: "\n\n[3 more lines in file. Use offset=3 to continue.]" },
    { name: "a negative limit as 0", offset: 2, limit: -3, text: "\n\n[4 more lines in file. Use offset=2 to continue.]" },
    { name: "a limit past the end", offset: 4, limit: 50, text: "line 4\nline 5" },
  ])("$name", ({ offset, limit, text }) => {
    expect(readWindow(five, offset, limit).text).toBe(text);
  });

  it("refuses an offset past the last line, with the line count", () => {
    expect(() => readWindow(five, 6, undefined)).toThrow("Offset 6 is beyond end of file (5 lines total)");
    expect(() => readWindow(five, 5, undefined)).not.toThrow();
  });

  it("caps a long file at 2000 lines and says where to go on", () => {
    const window = readWindow(numbered(2500), undefined, undefined);
    expect(window.text.split("\n\n")[0]!.split("\n")).toHaveLength(2000);
    expect(window.text.endsWith("line 2000\n\n[Showing lines 1-2000 of 2500. Use offset=2001 to continue.]")).toBe(true);
    expect(window.truncated).toBe(true);
    expect(readWindow(numbered(2500), 2001, undefined).text.endsWith("line 2500")).toBe(true);
  });

  it("caps at 51200 bytes of whole lines", () => {
    // 51 lines of 1000 bytes and their 50 line feeds are 51050 bytes; a 52nd would pass the limit.
    const text = numbered(60, (i) => String(i % 10).repeat(1000));
    const window = readWindow(text, 3, undefined);
    expect(window.text.split("\n\n")[0]!.split("\n")).toHaveLength(51);
    expect(window.text.endsWith("\n\n[Showing lines 3-53 of 60. Use offset=54 to continue.]")).toBe(true);
  });

  it.each([
    { name: "one-byte", line: "a".repeat(51201) },
    { name: "two-byte", line: "é".repeat(25601) },
  ])("skips a $name line longer than 51200 bytes with a note", ({ line }) => {
    const window = readWindow(`first\n${line}\nlast`, 2, undefined);
    expect(window.text).toBe("\n\n[Line 2 exceeds size limit. Use offset=3 to skip and continue.]");
    expect(readWindow(`first\n${"é".repeat(25600)}`, 2, undefined).text).toBe("é".repeat(25600));
  });
});

describe("read_file_content against the backend", () => {
  let firm: FirmAtStandIn;
  let markdownId: string;
  let jsonId: string;
  let unprocessedId: string;
  let notInBankId: string;
  let tool: ReturnType<typeof createReadFileContentTool>;
  const signal = new AbortController().signal;
  const read = (args: { fileId: string; offset?: number; limit?: number }) => tool.execute("call-1", args, signal, () => {});

  beforeAll(async () => {
    firm = await firmAtStandIn();
    markdownId = await firm.insertFile({
      original_filename: "invoice.md",
      content_type: "text/markdown",
      parsed_md: "# Invoice\nAcme Ltd\nTotal 120.00\nDue 2026-01-31",
    });
    jsonId = await firm.insertFile({ original_filename: "scan.pdf", parsed_md: "  \n", parsed_json: { pages: [{ n: 1 }] } });
    unprocessedId = await firm.insertFile({ original_filename: "new.pdf" });
    notInBankId = await firm.insertFile({ original_filename: "elsewhere.md", parsed_md: "not for this chat" });
    const context = contextWithFiles([
      { fileId: markdownId, localPath: "/picked/invoice.md" },
      { fileId: jsonId, localPath: "/picked/scan.pdf" },
      { fileId: unprocessedId, localPath: "/picked/new.pdf" },
      // Put there by a fault or a crafted state: the backend must still refuse it.
      { fileId: firm.otherFirmFileId, localPath: "/picked/secret.md" },
    ]);
    tool = createReadFileContentTool(context, firm.files);
  }, HOOK_LIMIT_MS);
  afterAll(() => firm.close());

  it("reads the parsed Markdown window and details", async () => {
    const result = await read({ fileId: markdownId, offset: 2, limit: 2 });
    const text = "Acme Ltd\nTotal 120.00\n\n[1 more lines in file. Use offset=4 to continue.]";
    expect(result.content).toEqual([{ type: "text", text }]);
    expect(result.details).toEqual({ content: text, fileName: "invoice.md", fileType: "text/markdown", totalLines: 4, truncated: false });
  });

  it("reads the parsed JSON, indented by two spaces, when the Markdown is blank", async () => {
    const result = await read({ fileId: jsonId });
    expect(result.content[0]!.text).toBe(JSON.stringify({ pages: [{ n: 1 }] }, null, 2));
    expect(result.details).toMatchObject({ fileName: "scan.pdf", fileType: "application/octet-stream", totalLines: 7 });
  });

  it.each([
    { name: "a file without processed content", id: () => unprocessedId, text: (id: string) => `File ${id} does not have processed content available yet.` },
    { name: "a file of the firm outside the conversation", id: () => notInBankId, text: (id: string) => `File ${id} is not available in the current desktop conversation context.` },
    { name: "another firm's file, whatever the page holds", id: () => firm.otherFirmFileId, text: (id: string) => `File not found: ${id}` },
  ])("refuses $name", async ({ id, text }) => {
    await expect(read({ fileId: id() })).rejects.toThrow(text(id()));
  });
});
