// query_sidecar over 20 and 200 files of 300 KB sidecars: the page's whole work on the backend's answer
// (parsing the rows as the backend client does, evaluating the fields, clamping, serialising), against jq
// doing the same selection over the same rows; interleaved rounds on the real clock.
//
//   cd ui && NODE_OPTIONS=--expose-gc npx vite-node ../bench/assistant/query_sidecar_bench.ts [rounds]

import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import type { FileBankState } from "../../ui/file-bank/state";
import type { FilesSource, SidecarRow } from "../../ui/assistant/tools/file_access/files_source";
import { querySidecars } from "../../ui/assistant/tools/query_sidecar/query_sidecar";

const SIDECAR_BYTES = 300 * 1024;
const rounds = Number(process.argv[2] ?? 5);
const gc = (globalThis as { gc?: () => void }).gc;

function sidecarRow(i: number): SidecarRow {
  const lineItems = Array.from({ length: 400 }, (_, n) => ({ line: n + 1, description: `Service ${n} for client ${i}`, amount: (n * 7.31) % 500, tax_code: n % 3 === 0 ? "S" : "Z" }));
  const row: SidecarRow = {
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    classification: i % 2 === 0 ? "invoice" : "receipt",
    confidence: 0.9,
    reasoning: "Header and totals match an invoice layout.",
    metadata: {
      metadataType: "invoice",
      schema_version: "3",
      page_analysis: { documents: [{ predicted_type: "invoice", page_start: 1, page_end: 2 }, { predicted_type: "receipt", page_start: 3, page_end: 3 }] },
      data: { vendor_name: `Vendor ${i}`, invoice_date: "2026-03-01", total: 1000 + i, line_items: lineItems },
    },
    parsed_json: { metadata: { pages: [] as string[] } },
  };
  // Pad the parsed pages to the sidecar size.
  const pages = (row.parsed_json as { metadata: { pages: string[] } }).metadata.pages;
  while (JSON.stringify(row).length < SIDECAR_BYTES) pages.push(`Page ${pages.length + 1}: ${"lorem ipsum dolor sit amet ".repeat(150)}`);
  return row;
}

function bankOf(rows: readonly SidecarRow[]): FileBankState {
  return {
    entries: [{ localPath: "/clients", status: "completed", files: rows.map((row, n) => ({ status: "completed", fileId: row.id, localPath: `/clients/f${n}.pdf`, hasSidecar: true })) }],
    isProcessing: false,
  };
}

/** The backend's answer, already parsed: the tool's own work is measured apart from the parse. */
function sourceOf(rows: SidecarRow[]): FilesSource {
  const unused = () => Promise.reject(new Error("not used"));
  return { processedRow: unused, listedRows: unused, idsWithContent: unused, sidecarRows: async () => ({ rows, error: null }) };
}

interface Case {
  name: string;
  fields?: string[];
  jq: string;
}

const CASES: Case[] = [
  {
    name: "1 field (page count)",
    fields: ["_raw.parsedJson.metadata.pages | length"],
    jq: 'map({key: .id, value: {"_raw.parsedJson.metadata.pages | length": (.parsed_json.metadata.pages | length)}}) | from_entries | {results: .}',
  },
  {
    name: "1 field (filtered line items)",
    fields: ['line_items[? tax_code == "S"].amount | sum'],
    jq: 'map({key: .id, value: {f: ([.metadata.data.line_items[] | select(.tax_code == "S") | .amount] | add)}}) | from_entries | {results: .}',
  },
  {
    name: "no fields (whole envelopes, clamped; the payload note at 200 files)",
    jq: "map({key: .id, value: .}) | from_entries | {results: .}",
  },
];

interface Sample {
  ms: number;
  parseMs: number;
  heapMb: number;
  bytes: number;
}

async function ours(text: string, c: Case): Promise<Sample> {
  gc?.();
  const parseStart = performance.now();
  const rows = JSON.parse(text) as SidecarRow[];
  const parseMs = performance.now() - parseStart;
  gc?.();
  const before = process.memoryUsage().heapUsed;
  const context = { fileBankState: () => bankOf(rows) };
  const start = performance.now();
  const answer = await querySidecars(context, sourceOf(rows), { fileIds: rows.map((row) => row.id), ...(c.fields ? { fields: c.fields } : {}) });
  const ms = performance.now() - start;
  const heapMb = (process.memoryUsage().heapUsed - before) / 1e6;
  return { ms, parseMs, heapMb, bytes: answer.text.length };
}

function peer(file: string, c: Case): Sample {
  const start = performance.now();
  const run = spawnSync("jq", ["-c", c.jq, file], { maxBuffer: 1 << 28 });
  const ms = performance.now() - start;
  if (run.status !== 0) throw new Error(`jq failed: ${run.stderr.toString()}`);
  return { ms, heapMb: Number.NaN, bytes: run.stdout.length };
}

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function main() {
  if (gc === undefined) console.warn("run with NODE_OPTIONS=--expose-gc for heap figures");
  const dir = mkdtempSync(join(tmpdir(), "query-sidecar-bench-"));
  try {
    const all = Array.from({ length: 200 }, (_, i) => sidecarRow(i));
    const sizes = [20, 200];
    const data = sizes.map((n) => {
      const rows = all.slice(0, n);
      const text = JSON.stringify(rows);
      const file = join(dir, `rows-${n}.json`);
      writeFileSync(file, text);
      return { n, text, file };
    });
    console.log(`sidecars: ${(data[1]!.text.length / 200 / 1024).toFixed(0)} KB each; rounds: ${rounds}`);
    for (const c of CASES) {
      // One unmeasured round first, so that the compiler's warm-up is not counted.
      for (const d of data) await ours(d.text, c);
      const perSize = new Map<number, { ours: Sample[]; peer: Sample[] }>();
      for (let r = 0; r < rounds; r++) {
        for (const d of data) {
          const slot = perSize.get(d.n) ?? { ours: [], peer: [] };
          slot.ours.push(await ours(d.text, c));
          slot.peer.push(peer(d.file, c));
          perSize.set(d.n, slot);
        }
      }
      console.log(`\n${c.name}`);
      const lines: Record<number, { oursMs: number; totalMs: number; peerMs: number; heap: number }> = {};
      for (const d of data) {
        const slot = perSize.get(d.n)!;
        const oursMs = median(slot.ours.map((s) => s.ms));
        const totalMs = median(slot.ours.map((s) => s.ms + s.parseMs));
        const peerMs = median(slot.peer.map((s) => s.ms));
        const heap = median(slot.ours.map((s) => s.heapMb));
        lines[d.n] = { oursMs, totalMs, peerMs, heap };
        console.log(
          `  ${String(d.n).padStart(3)} files: tool ${oursMs.toFixed(1)} ms (heap +${heap.toFixed(2)} MB), with the rows' JSON parse ${totalMs.toFixed(1)} ms, answer ${slot.ours[0]!.bytes} B | jq ${peerMs.toFixed(1)} ms`,
        );
      }
      const [small, large] = [lines[20]!, lines[200]!];
      console.log(`  growth 20 -> 200 files (x10 is linear): tool time x${(large.oursMs / small.oursMs).toFixed(2)}, tool heap x${(large.heap / small.heap).toFixed(2)}, with parse x${(large.totalMs / small.totalMs).toFixed(2)}`);
      console.log(`  ratio (ours with parse) / jq: ${(small.totalMs / small.peerMs).toFixed(2)} at 20 files, ${(large.totalMs / large.peerMs).toFixed(2)} at 200 files`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
