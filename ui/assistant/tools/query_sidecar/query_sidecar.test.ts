import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { setFailureReporter, type ReportContext } from "../../../core/telemetry/capture_failure";
import { control } from "../../../test-support/stand_in_backend";
import type { FilesSource, SidecarRow } from "../file_access/files_source";
import { contextWithFiles, firmAtStandIn, type FirmAtStandIn, HOOK_LIMIT_MS } from "../../../test-support/file_access_backend";
import { clampLimits, clampValue } from "./clamp";
import { createQuerySidecarTool, NUDGE_TEXT, querySidecars } from "./query_sidecar";

const signal = new AbortController().signal;
const utf8 = (text: string) => new TextEncoder().encode(text).length;

/** Rows held in memory, for the answers whose size would burden the backend. */
function rowsSource(rows: SidecarRow[]): FilesSource {
  const unused = () => Promise.reject(new Error("not used"));
  return {
    processedRow: unused,
    listedRows: unused,
    idsWithContent: unused,
    sidecarRows: async (ids) => ({ rows: rows.filter((row) => ids.includes(row.id)), error: null }),
  };
}

const bankOf = (ids: readonly string[]) => contextWithFiles(ids.map((fileId) => ({ fileId, localPath: `/picked/${fileId}.pdf` })));

describe("clamping", () => {
  it.each([
    { rows: 1, rowBudget: 120000, stringLimit: 20000 },
    { rows: 2, rowBudget: 120000, stringLimit: 20000 },
    { rows: 3, rowBudget: 93333, stringLimit: 15555 },
    { rows: 200, rowBudget: 1400, stringLimit: 512 },
    { rows: 0, rowBudget: 120000, stringLimit: 20000 },
  ])("$rows rows: row budget $rowBudget, string limit $stringLimit", ({ rows, rowBudget, stringLimit }) => {
    expect(clampLimits(rows)).toEqual({ rowBudget, stringLimit });
  });

  it("marks a text over the limit with its size and a preview of whole characters", () => {
    const text = `${"a".repeat(511)}é${"b".repeat(100)}`;
    expect(clampValue(text, 512)).toEqual({ _ondrel_truncated: true, kind: "string", approxUtf8Bytes: 613, preview: "a".repeat(511) });
    expect(clampValue("😀".repeat(200), 512)).toEqual({ _ondrel_truncated: true, kind: "string", approxUtf8Bytes: 800, preview: "😀".repeat(128) });
    expect(clampValue("é".repeat(256), 512)).toBe("é".repeat(256));
  });

  it("cuts arrays after 250 items and objects after 100 keys", () => {
    const array = clampValue(Array.from({ length: 260 }, (_, i) => i), 512) as unknown[];
    expect(array).toHaveLength(251);
    expect(array[249]).toBe(249);
    expect(array[250]).toEqual({ _ondrel_truncated: true, kind: "array_tail", omittedCount: 10 });
    const object = clampValue(Object.fromEntries(Array.from({ length: 130 }, (_, i) => [`k${i}`, i])), 512) as Record<string, unknown>;
    expect(Object.keys(object)).toHaveLength(101);
    expect(object.k99).toBe(99);
    expect(object.k100).toBeUndefined();
    expect(object._ondrel_omittedObjectKeys).toBe(30);
  });

  it("replaces what lies deeper than 14 levels below the row", () => {
    let value: unknown = "bottom";
    for (let i = 0; i < 20; i++) value = { d: value };
    let clamped = clampValue(value, 512) as Record<string, unknown>;
    // The row's own value is level 1; levels 1 to 14 stay.
    for (let level = 1; level < 14; level++) clamped = clamped.d as Record<string, unknown>;
    expect(clamped.d).toEqual({ _ondrel_truncated: true, kind: "max_depth" });
  });
});

describe("query_sidecar bounds", () => {
  const ids = (n: number) => Array.from({ length: n }, (_, i) => `id-${i}`);
  const fields = (n: number) => Array.from({ length: n }, (_, i) => `f${i}`);
  it.each([
    { fileIds: 201, fields: 0, error: "query_sidecar accepts at most 200 file IDs (got 201)" },
    { fileIds: 1, fields: 201, error: "query_sidecar accepts at most 200 field paths (got 201)" },
    { fileIds: 51, fields: 4, error: "query_sidecar lookup budget is 200 (fileIds=51 × fields=4 = 204); shrink fileIds or fields and retry." },
    { fileIds: 4, fields: 51, error: "query_sidecar lookup budget is 200 (fileIds=4 × fields=51 = 204); shrink fileIds or fields and retry." },
    { fileIds: 50, fields: 4, error: null },
    { fileIds: 200, fields: 1, error: null },
    { fileIds: 200, fields: 0, error: null },
  ])("$fileIds ids × $fields fields", async ({ fileIds, fields: fieldCount, error }) => {
    const args = { fileIds: ids(fileIds), ...(fieldCount > 0 ? { fields: fields(fieldCount) } : {}) };
    const answer = querySidecars(bankOf([]), rowsSource([]), args);
    if (error === null) await expect(answer).resolves.toBeDefined();
    else await expect(answer).rejects.toThrow(error);
  });

  it("answers no ids at once", async () => {
    await expect(querySidecars(bankOf([]), rowsSource([]), { fileIds: [] })).resolves.toEqual({ results: {}, text: '{"results":{}}' });
  });
});

describe("query_sidecar answers", () => {
  it("clamps a 30000-byte text of a single file to a 20000-byte preview, and to 512 bytes among 200 files", async () => {
    const long = "x".repeat(30000);
    const one = await querySidecars(bankOf(["f0"]), rowsSource([{ id: "f0", metadata: { data: { text: long } } }]), { fileIds: ["f0"], fields: ["text"] });
    expect(one.results.f0!.text).toEqual({ _ondrel_truncated: true, kind: "string", approxUtf8Bytes: 30000, preview: "x".repeat(20000) });

    const ids = Array.from({ length: 200 }, (_, i) => `f${i}`);
    const many = await querySidecars(bankOf(ids), rowsSource(ids.map((id) => ({ id, metadata: { data: { text: long } } }))), { fileIds: ids, fields: ["text"] });
    expect((many.results.f199!.text as { preview: string }).preview).toBe("x".repeat(512));
  });

  it("cuts a payload over 340000 bytes and says what to do instead", async () => {
    const huge = { id: "big", parsed_json: { pages: Array.from({ length: 250 }, () => "p".repeat(19000)) } };
    const { text, results } = await querySidecars(bankOf(["big"]), rowsSource([huge]), { fileIds: ["big"] });
    expect(text).toBe(
      "\n\n[_ondrel_tool_output_truncated: payload exceeded 340000 UTF-8 bytes. Use fewer fileIds, narrower dot-path fields, or read_file_content for large extracts._]",
    );
    // The page keeps the clamped data.
    expect(((results.big!.parsedJson as { pages: string[] }).pages)).toHaveLength(250);

    const fits = await querySidecars(bankOf(["big"]), rowsSource([huge]), { fileIds: ["big"], fields: ["_raw.parsedJson.pages | length"] });
    expect(utf8(fits.text)).toBeLessThan(340000);
    expect(JSON.parse(fits.text).results.big["_raw.parsedJson.pages | length"]).toBe(250);
  });

  it("nudges from the second call in a row without fields; a call with fields resets the count", async () => {
    const tool = createQuerySidecarTool(bankOf(["f"]), rowsSource([{ id: "f", classification: "invoice" }]));
    const texts: string[] = [];
    for (const args of [{ fileIds: ["f"] }, { fileIds: ["f"], fields: [] }, { fileIds: ["f"], fields: ["x"] }, { fileIds: ["f"] }, { fileIds: ["f"] }]) {
      texts.push((await tool.execute("c", args, signal, () => {})).content[0]!.text);
    }
    expect(texts.map((text) => text.startsWith(`${NUDGE_TEXT}\n\n{"results":`))).toEqual([false, true, false, false, true]);
    expect(JSON.parse(texts[0]!)).toEqual({ results: { f: { version: 1, classification: "invoice", _filePath: "/picked/f.pdf" } } });
  });
});

describe("query_sidecar against the backend", () => {
  let firm: FirmAtStandIn;
  let invoiceId: string;
  let plainId: string;
  let notInBankId: string;
  const reports: ReportContext[] = [];
  const pageAnalysis = {
    documents: [
      { predicted_type: "invoice", page_start: 1, page_end: 2 },
      { predicted_type: "receipt", page_start: 3, page_end: 3 },
      { predicted_type: "invoice", page_start: 4, page_end: 5 },
    ],
  };

  beforeAll(async () => {
    firm = await firmAtStandIn();
    invoiceId = await firm.insertFile({
      original_filename: "bundle.pdf",
      classification: "invoice",
      confidence: 0.93,
      reasoning: "Header reads Invoice",
      parsed_json: { metadata: { pages: [{}, {}, {}, {}, {}] } },
      metadata: { metadataType: "invoice", schema_version: "3", page_analysis: pageAnalysis, data: { vendor_name: "Acme Ltd", total: 120.5 } },
    });
    plainId = await firm.insertFile({ original_filename: "note.txt", classification: "other", metadata: { metadataType: "other" } });
    notInBankId = await firm.insertFile({ original_filename: "elsewhere.pdf", classification: "invoice" });
    setFailureReporter({ exception: (_error, context) => void reports.push(context), message: () => {} });
  }, HOOK_LIMIT_MS);
  afterAll(async () => {
    setFailureReporter(null);
    await firm.close();
  });
  afterEach(() => void (reports.length = 0));

  const bank = () =>
    contextWithFiles([
      { fileId: invoiceId, localPath: "/picked/bundle.pdf" },
      { fileId: plainId, localPath: "/picked/note.txt" },
      { fileId: firm.otherFirmFileId, localPath: "/picked/secret.md" },
    ]);

  async function filesQueriesSince(after: number, id: string): Promise<string[]> {
    const list = await control<Array<{ method: string; url: string }>>(`requests?prefix=${encodeURIComponent("/rest/v1/files")}&after=${after}`);
    return list.filter((r) => r.method === "GET" && decodeURIComponent(r.url).includes(id)).map((r) => decodeURIComponent(r.url));
  }
  const lastSeq = async () => (await control<Array<{ seq: number }>>("requests")).at(-1)?.seq ?? 0;

  it("answers the fields of each file, raw paths against the envelope and bare ones against the extraction data", async () => {
    const after = await lastSeq();
    const fields = [
      "_raw.parsedJson.metadata.pages | length",
      '_raw.metadata.page_analysis.documents[? predicted_type == "invoice"].page_start',
      "a..b",
      "vendor_name",
      "pages | length",
      "_raw.classification",
    ];
    const { results } = await querySidecars(bank(), firm.files, { fileIds: [invoiceId, plainId, notInBankId, firm.otherFirmFileId], fields });
    expect(results[invoiceId]).toEqual({
      "_raw.parsedJson.metadata.pages | length": 5,
      '_raw.metadata.page_analysis.documents[? predicted_type == "invoice"].page_start': [1, 4],
      "a..b": { error: "invalid path: unexpected '.' at position 2" },
      vendor_name: "Acme Ltd",
      "_raw.classification": "invoice",
      _envelope: { classification: "invoice", confidence: 0.93, reasoning: "Header reads Invoice", schemaVersion: "3", metadataType: "invoice" },
      _filePath: "/picked/bundle.pdf",
    });
    // Without extraction data a bare path gives nothing; the raw ones still answer.
    expect(results[plainId]).toEqual({
      "a..b": { error: "invalid path: unexpected '.' at position 2" },
      "_raw.classification": "other",
      _envelope: { classification: "other", metadataType: "other" },
      _filePath: "/picked/note.txt",
    });
    expect(results[notInBankId]).toEqual({ error: `File ${notInBankId} is not available in the current desktop conversation context.` });
    // In the page's file bank, but the backend's row-level rules keep another firm's row away.
    expect(results[firm.otherFirmFileId]).toEqual({ error: "No sidecar found" });
    const queries = await filesQueriesSince(after, invoiceId);
    expect(queries).toHaveLength(1);
    expect(queries[0]).toContain("select=id,classification,confidence,reasoning,metadata,parsed_json");
    expect(queries[0]).not.toContain(notInBankId);
  });

  it("reads the whole envelope without fields, and leaves the parsed JSON out of the columns of narrow fields", async () => {
    const after = await lastSeq();
    const whole = await querySidecars(bank(), firm.files, { fileIds: [invoiceId] });
    expect(whole.results[invoiceId]).toEqual({
      version: 1,
      classification: "invoice",
      confidence: 0.93,
      reasoning: "Header reads Invoice",
      parsedJson: { metadata: { pages: [{}, {}, {}, {}, {}] } },
      metadata: { metadataType: "invoice", schema_version: "3", page_analysis: pageAnalysis, data: { vendor_name: "Acme Ltd", total: 120.5 } },
      schemaVersion: "3",
      _filePath: "/picked/bundle.pdf",
    });
    await querySidecars(bank(), firm.files, { fileIds: [invoiceId], fields: ["total", "_raw.metadata.metadataType"] });
    const [first, second] = await filesQueriesSince(after, invoiceId);
    expect(first).toContain("select=id,classification,confidence,reasoning,metadata,parsed_json&");
    expect(second).toContain("select=id,classification,confidence,reasoning,metadata&");
  });

  it("gives every looked-up file the failure of the query, and reports it", async () => {
    await control("faults", { pathPrefix: "/rest/v1/files", method: "GET", queryContains: plainId, times: 1, status: 503, body: { message: "database is down" } });
    const { results } = await querySidecars(bank(), firm.files, { fileIds: [plainId, invoiceId, notInBankId], fields: ["total"] });
    expect(results[plainId]).toEqual({ error: "Failed to fetch sidecar envelopes: database is down" });
    expect(results[invoiceId]).toEqual({ error: "Failed to fetch sidecar envelopes: database is down" });
    expect(results[notInBankId]!.error).toContain("is not available");
    expect(reports).toEqual([
      {
        tags: expect.objectContaining({ feature: "agent", agent_action: "tool-call", agent_tool: "query_sidecar", agent_tool_subaction: "fetch-envelopes" }),
        extra: { targetCount: 2 },
      },
    ]);
  });
});
