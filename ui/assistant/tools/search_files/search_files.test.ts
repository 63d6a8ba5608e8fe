import { randomUUID } from "node:crypto";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contextWithFiles, firmAtStandIn, type FirmAtStandIn, HOOK_LIMIT_MS } from "../../../test-support/file_access_backend";
import { matchesPathFilter } from "./path_filter";
import { createSearchFilesTool, excerptAround, NO_FILES_MESSAGE, searchFiles, type SearchAnswer } from "./search_files";

describe("the path filter", () => {
  it.each([
    ["/home/a/Clients/Acme/inv.pdf", "", true],
    ["/home/a/Clients/Acme/inv.pdf", "   ", true],
    ["/home/a/Clients/Acme/inv.pdf", "/home/a/Clients", true],
    ["/home/a/Clients/Acme/inv.pdf", "/home/a/Clients/", true],
    ["/home/a/Clients/Acme/inv.pdf", "/home/a/Clients/Acme/inv.pdf", true],
    ["/home/a/ClientsOld/inv.pdf", "/home/a/Clients", false],
    ["C:\\Users\\a\\Clients\\inv.pdf", "C:/Users/a/Clients", true],
    ["C:\\Users\\a\\Clients\\inv.pdf", "C:\\Users\\a", true],
    // Relative: a folder of several components anywhere, a single component only at the end.
    ["/home/a/Clients/Acme/inv.pdf", "Clients/Acme", true],
    ["/home/a/Clients/Acme/inv.pdf", "/Clients/Acme/", true],
    ["/srv/x/Clients/Acme", "Clients/Acme", true],
    ["/home/a/Clients/Acme/inv.pdf", "Acme", false],
    ["/home/a/Clients/Acme", "Acme", true],
    ["/home/a/Clients/Acme/inv.pdf", "inv.pdf", true],
    ["/home/a/Clients/AcmeCorp/inv.pdf", "Clients/Acme", false],
    ["/home/a/inv.pdf", "///", true],
  ])("%s against %j: %s", (path, filter, expected) => {
    expect(matchesPathFilter(path, filter)).toBe(expected);
  });
});

describe("an excerpt", () => {
  it.each([
    { name: "a short text whole", text: "Acme invoice", needle: "invoice", excerpt: "Acme invoice" },
    { name: "60 characters before and 200 after", text: `${"a".repeat(100)}NEEDLE${"b".repeat(300)}`, needle: "needle", excerpt: `...${"a".repeat(60)}NEEDLE${"b".repeat(200)}...` },
    { name: "no occurrence", text: "nothing here", needle: "acme", excerpt: undefined },
  ])("$name", ({ text, needle, excerpt }) => {
    expect(excerptAround(text, needle)).toBe(excerpt);
  });
});

describe("search_files against the backend", () => {
  let firm: FirmAtStandIn;
  const root = `/home/staff/${randomUUID()}`;
  const bank: Array<{ fileId: string; localPath: string }> = [];
  const ids: Record<string, string> = {};

  beforeAll(async () => {
    firm = await firmAtStandIn();
    const rows = [
      { key: "acmeInvoice", path: `${root}/Clients/Acme/invoice.pdf`, row: { original_filename: "invoice.pdf", content_type: "application/pdf", parsed_md: "Invoice from ACME Ltd, total 120" } },
      { key: "acmeNotes", path: `${root}/Clients/Acme/notes.md`, row: { original_filename: "notes.MD", parsed_json: { vendor: "Acme Supplies" } } },
      { key: "other", path: `${root}/Clients/Bolt/receipt.pdf`, row: { original_filename: "receipt.pdf", content_type: "application/pdf", parsed_md: "Bolt receipt" } },
      { key: "raw", path: `${root}/Clients/Bolt/raw.txt`, row: { original_filename: "raw.txt" } },
    ];
    for (const { key, path, row } of rows) {
      // Without `source_path` the file bank's local path stands in.
      const id = await firm.insertFile(key === "raw" ? row : { ...row, source_path: path });
      ids[key] = id;
      bank.push({ fileId: id, localPath: path });
    }
    bank.push({ fileId: firm.otherFirmFileId, localPath: `${root}/secret.md` });
  }, HOOK_LIMIT_MS);
  afterAll(() => firm.close());

  const search = (args: Parameters<typeof searchFiles>[2]) => searchFiles(contextWithFiles(bank), firm.files, args);
  const byId = (answer: SearchAnswer) => Object.fromEntries(answer.items.map((item) => [item.id, item]));

  it("browses every readable file of the conversation, the other firm's never", async () => {
    const answer = await search({});
    expect(answer.mode).toBe("browse");
    expect(answer.summary).toEqual({ truncated: false });
    const items = byId(answer);
    expect(Object.keys(items).sort()).toEqual(Object.values(ids).sort());
    expect(items[ids.acmeInvoice!]).toEqual({ id: ids.acmeInvoice, path: `${root}/Clients/Acme/invoice.pdf`, type: "file", sidecar: true, metadata: { contentType: "application/pdf" } });
    expect(items[ids.acmeNotes!]!.sidecar).toBe(true);
    expect(items[ids.raw!]).toEqual({ id: ids.raw, path: `${root}/Clients/Bolt/raw.txt`, type: "file", sidecar: false });
  });

  it("searches the parsed Markdown and JSON without regard to case, with excerpts", async () => {
    const answer = await search({ query: "  acme " });
    expect(answer.mode).toBe("search");
    const items = byId(answer);
    expect(Object.keys(items).sort()).toEqual([ids.acmeInvoice!, ids.acmeNotes!].sort());
    expect(items[ids.acmeInvoice!]!.excerpt).toBe("Invoice from ACME Ltd, total 120");
    expect(items[ids.acmeNotes!]!.excerpt).toBe('{"vendor":"Acme Supplies"}');
  });

  it.each([
    { name: "a relative folder", args: { path: "Clients/Acme" }, keys: ["acmeInvoice", "acmeNotes"] },
    { name: "an absolute folder", args: { path: `${root}/Clients/Bolt/` }, keys: ["other", "raw"] },
    { name: "file types, compared in lower case", args: { fileTypes: ["md", "txt"] }, keys: ["acmeNotes", "raw"] },
    { name: "a path and a query", args: { path: "Clients/Bolt", query: "receipt" }, keys: ["other"] },
  ])("filters by $name", async ({ args, keys }) => {
    const answer = await search(args);
    expect(answer.items.map((item) => item.id).sort()).toEqual(keys.map((key) => ids[key]!).sort());
  });

  it("says how many files are readable when a path matches none", async () => {
    const answer = await search({ path: "Clients/Nobody" });
    expect(answer.items).toEqual([]);
    expect(answer.summary.message).toBe(
      `No conversation files matched path "Clients/Nobody". This conversation has 5 readable files — retry without path or use a root-relative folder path.`,
    );
  });

  it("answers the empty message without asking the backend when nothing is readable", async () => {
    const tool = createSearchFilesTool(contextWithFiles([]), firm.files);
    const result = await tool.execute("c", { query: "acme" }, new AbortController().signal, () => {});
    const answer = { mode: "search", items: [], summary: { message: NO_FILES_MESSAGE } };
    expect(result.details).toEqual(answer);
    expect(result.content[0]!.text).toBe(JSON.stringify(answer, null, 2));
  });

  it("keeps 50 items in search mode and 100 in browse mode", async () => {
    const many: Array<{ fileId: string; localPath: string }> = [];
    const inserted = await firm.client
      .from("files")
      .insert(Array.from({ length: 120 }, (_, i) => ({ org_id: firm.orgId, original_filename: `f${i}.md`, parsed_md: `common word ${i}` })))
      .select("id");
    for (const [i, row] of (inserted.data as Array<{ id: string }>).entries()) many.push({ fileId: row.id, localPath: `${root}/many/f${i}.md` });
    const context = contextWithFiles(many);
    const searched = await searchFiles(context, firm.files, { query: "common" });
    expect(searched.items).toHaveLength(50);
    expect(searched.summary.truncated).toBe(true);
    const browsed = await searchFiles(context, firm.files, {});
    expect(browsed.items).toHaveLength(100);
    expect(browsed.summary.truncated).toBe(true);
  }, 30_000);
});
