// Compaction of a 30- and a 300-turn conversation (user messages, assistant text, tool calls with large
// tool results): `compactIfNeeded` as a chat session calls it before a prompt, with its summary request
// going through the page's real proxy client and fetch to a local server in a child process that answers
// in the stand-in model proxy's stream format; beside it the page-side work alone (trigger estimate,
// history entries, cut point, the summary request's text) and the pruning of the history for one model
// request. The peer is one JSON serialisation of the whole history, which any compaction must at least
// read. Interleaved rounds on the real clock.
//
// The heap figure is what the work allocates: the growth of the used heap over the run, after a full
// collection before it. A young generation large enough for the biggest run keeps collections out of
// the run, which would otherwise make the figure smaller than the allocation.
//
//   cd ui && NODE_OPTIONS="--expose-gc --max-semi-space-size=512" npx vite-node ../bench/assistant/compaction_bench.ts [rounds]

import { spawn, type ChildProcess } from "node:child_process";
import { performance } from "node:perf_hooks";

import { scriptEvents } from "../../devbackend/src/functions/scripted-model";
import { compactIfNeeded, needsCompaction, type CompactionServices } from "../../ui/assistant/compaction/compact";
import { planCompaction } from "../../ui/assistant/compaction/cut_point";
import { tokensBefore } from "../../ui/assistant/compaction/estimate";
import { buildHistoryEntries } from "../../ui/assistant/compaction/history_entries";
import { pruneToolResults } from "../../ui/assistant/compaction/prune";
import { CHECKPOINT_FORMAT, summaryUserText } from "../../ui/assistant/compaction/summary_prompt";
import type { AgentMessage, AgentModel, AssistantMessage, Usage } from "../../ui/assistant/messages";

const rounds = Number(process.argv[2] ?? 5);
const gc = (globalThis as { gc?: () => void }).gc;
const SIZES = [30, 300] as const;
/** Small enough that both conversations are over the trigger (window minus 24,000 tokens). */
const CONTEXT_WINDOW = 80_000;
const MODEL: AgentModel = { id: "claude-sonnet-4-6", provider: "anthropic", api: "anthropic-messages", maxTokens: 64_000, contextWindow: CONTEXT_WINDOW };
const SYSTEM_PROMPT = "You help an accounting firm with its clients' documents. ".repeat(40);
const ORG_ID = "00000000-0000-4000-8000-000000000001";

// ---- the conversation ----

function usage(tokens: number): Usage {
  return { input: tokens, output: 300, cacheRead: 0, cacheWrite: 0, totalTokens: tokens + 300, cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 } };
}

function assistantMessage(content: AssistantMessage["content"], stopReason: AssistantMessage["stopReason"], tokens: number): AssistantMessage {
  return { role: "assistant", content, api: MODEL.api, provider: MODEL.provider, model: MODEL.id, usage: usage(tokens), stopReason, timestamp: Date.now() };
}

function fileText(turn: number): string {
  const lines: string[] = [];
  for (let n = 1; lines.join("\n").length < 30_000; n++) {
    lines.push(`${n}\tClient ${turn} ledger line ${n}: invoice ${1000 + n} dated 2026-03-${String((n % 28) + 1).padStart(2, "0")}, amount ${((n * 37.13) % 9000).toFixed(2)} USD, code ${n % 3 === 0 ? "S" : "Z"}`);
  }
  return lines.join("\n");
}

/** One tool call and its large result; the four reading tools in turn. */
function toolExchange(turn: number): { name: string; args: Record<string, unknown>; text: string; details: unknown } {
  const fileId = `00000000-0000-4000-9000-${String(turn).padStart(12, "0")}`;
  switch (turn % 4) {
    case 0: {
      const text = fileText(turn);
      return { name: "read_file_content", args: { fileId, offset: 0, limit: 2000 }, text, details: { fileName: `client-${turn}/ledger-2026.pdf`, totalLines: text.split("\n").length, truncated: false } };
    }
    case 1: {
      const files = Array.from({ length: 60 }, (_, n) => ({ fileId: `${fileId.slice(0, -4)}${String(n).padStart(4, "0")}`, path: `/clients/client-${turn}/2026/statement-${n}.pdf`, classification: n % 2 === 0 ? "invoice" : "receipt", size: 120_000 + n }));
      return { name: "search_files", args: { query: `client ${turn} statements` }, text: JSON.stringify({ mode: "search", total: files.length, files }, null, 2), details: {} };
    }
    case 2: {
      const hits = Array.from({ length: 120 }, (_, n) => `/clients/client-${turn}/ledger-${n % 7}.pdf:${n * 11 + 3}: total due ${((n * 91.7) % 5000).toFixed(2)} (invoice ${2000 + n})`);
      return { name: "grep_file_content", args: { pattern: "total due", fileIds: [fileId] }, text: hits.join("\n"), details: {} };
    }
    default: {
      const results = Object.fromEntries(
        Array.from({ length: 40 }, (_, n) => [`${fileId.slice(0, -4)}${String(n).padStart(4, "0")}`, { vendor_name: `Vendor ${n}`, invoice_date: "2026-03-01", total: 1000 + n * 13.5, line_items: Array.from({ length: 4 }, (_, k) => ({ line: k + 1, amount: k * 12.5 })) }]),
      );
      return { name: "query_sidecar", args: { fileIds: Object.keys(results), fields: ["vendor_name", "total", "line_items"] }, text: JSON.stringify({ results }), details: { results } };
    }
  }
}

function conversation(turns: number): AgentMessage[] {
  const messages: AgentMessage[] = [];
  let seen = SYSTEM_PROMPT.length / 4;
  const count = (text: string) => (seen += text.length / 4);
  for (let turn = 0; turn < turns; turn++) {
    const ask = `Please go through the documents of client ${turn}: check the 2026 ledger against the bank statements, flag any invoice without a matching payment and tell me which folder the receipts should go to. ${"Keep the original names in the notes. ".repeat(3)}`;
    messages.push({ role: "user", content: [{ type: "text", text: ask }], timestamp: Date.now() });
    count(ask);
    const tool = toolExchange(turn);
    const id = `toolu_${String(turn).padStart(6, "0")}`;
    const lead = `I'll use ${tool.name} to look at client ${turn}'s files first.`;
    messages.push(assistantMessage([{ type: "text", text: lead }, { type: "toolCall", id, name: tool.name, arguments: tool.args }], "toolUse", Math.round(count(lead))));
    messages.push({ role: "toolResult", toolCallId: id, toolName: tool.name, content: [{ type: "text", text: tool.text }], details: tool.details, isError: false, timestamp: Date.now() });
    count(tool.text);
    const answer = `Client ${turn}: ${"the ledger matches the statements except for invoice 1042, which has no payment yet; the receipts belong in Deductions/2026. ".repeat(5)}`;
    messages.push(assistantMessage([{ type: "text", text: answer }], "stop", Math.round(count(answer))));
  }
  return messages;
}

// ---- the model proxy: a child process, so that its work is not in the page's heap figure ----

function checkpointSummary(): string {
  return CHECKPOINT_FORMAT.replace(/\[[^\]]*\]/gu, (hole) => `${hole.slice(1, -1)} — client folders /clients/client-12/2026 and /clients/client-40/2026, invoice 1042 unpaid`);
}

/** The stream the stand-in's scripted model sends for a text answer, with the text in small deltas as a model sends it. */
function streamBody(text: string): string[] {
  const events = scriptEvents({ text }).flatMap((event) => {
    const e = event as { type: string; contentIndex?: number; delta?: string };
    if (e.type !== "text_delta") return [event];
    const pieces = e.delta!.match(/[\s\S]{1,40}/gu) ?? [];
    return pieces.map((delta) => ({ type: "text_delta", contentIndex: e.contentIndex, delta }));
  });
  return events.map((event) => `data: ${JSON.stringify(event)}\n\n`);
}

const SERVER = `
const http = require("node:http");
const pieces = JSON.parse(process.env.BENCH_STREAM);
let requests = 0;
const server = http.createServer((req, res) => {
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    let body;
    try { body = JSON.parse(Buffer.concat(chunks).toString("utf8")); } catch { res.writeHead(400).end(); return; }
    if (req.headers.authorization !== "Bearer bench-token" || typeof body?.context?.systemPrompt !== "string" || body.context.messages?.length !== 1) {
      res.writeHead(400, { "Content-Type": "application/json" }).end(JSON.stringify({ error: { message: "unexpected request" } }));
      return;
    }
    requests++;
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    for (const piece of pieces) res.write(piece);
    res.end();
  });
});
server.listen(0, "127.0.0.1", () => process.stdout.write(String(server.address().port) + "\\n"));
process.on("message", () => process.send(requests));
`;

async function startProxy(): Promise<{ url: string; child: ChildProcess; requests(): Promise<number> }> {
  const child = spawn(process.execPath, ["-e", SERVER], { env: { ...process.env, NODE_OPTIONS: "", BENCH_STREAM: JSON.stringify(streamBody(checkpointSummary())) }, stdio: ["ignore", "pipe", "inherit", "ipc"] });
  const port = await new Promise<string>((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`model proxy exited with ${code}`)));
    child.stdout!.once("data", (data: Buffer) => resolve(data.toString().trim()));
  });
  const requests = () =>
    new Promise<number>((resolve) => {
      child.once("message", (n) => resolve(Number(n)));
      child.send("count");
    });
  return { url: `http://127.0.0.1:${port}`, child, requests };
}

// ---- the measured work ----

interface Sample {
  ms: number;
  heapMb: number;
}

async function measure(work: () => unknown): Promise<Sample> {
  gc?.();
  const before = process.memoryUsage().heapUsed;
  const start = performance.now();
  await work();
  const ms = performance.now() - start;
  return { ms, heapMb: (process.memoryUsage().heapUsed - before) / 1e6 };
}

function services(backendUrl: string): CompactionServices {
  return {
    backendUrl,
    accessToken: async () => "bench-token",
    tracer: { startSpan: () => ({ setAttributes() {}, setStatus() {}, end() {} }), withActive: (_span, work) => work(), setConversationId() {} },
    report: (error) => {
      throw error instanceof Error ? error : new Error(String(error));
    },
    closeAgentPrompt: async () => {},
  };
}

let summaryRequestsSent = 0;

async function compaction(history: AgentMessage[], backendUrl: string, requests: number): Promise<void> {
  summaryRequestsSent += requests;
  const agent = { state: { messages: history, isStreaming: false } };
  const request = { agent, systemPrompt: SYSTEM_PROMPT, model: MODEL, orgId: ORG_ID, conversationId: crypto.randomUUID(), contextWindow: CONTEXT_WINDOW, skip: false };
  if (!(await compactIfNeeded(request, services(backendUrl)))) throw new Error("the conversation was not compacted");
  if (agent.state.messages[0]?.role !== "compactionSummary") throw new Error("no checkpoint at the head");
}

/** What the page does around the summary request: the same steps as `compactIfNeeded` up to the text it sends. */
function pageSide(history: AgentMessage[]): number {
  if (!needsCompaction(SYSTEM_PROMPT, history, CONTEXT_WINDOW)) throw new Error("under the trigger");
  const plan = planCompaction(buildHistoryEntries(history, () => crypto.randomUUID()));
  if (plan === undefined) throw new Error("no plan");
  tokensBefore(plan.visible);
  let chars = summaryUserText(plan.main, plan.previousSummary).length;
  if (plan.turnPrefix.length > 0) chars += summaryUserText(plan.turnPrefix, undefined).length;
  return chars;
}

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

interface Row {
  name: string;
  run(history: AgentMessage[]): unknown;
}

async function main() {
  if (gc === undefined) console.warn("run with NODE_OPTIONS=--expose-gc for heap figures");
  if (!(process.env.NODE_OPTIONS ?? "").includes("--max-semi-space-size")) console.warn("without --max-semi-space-size=512 collections inside a run lower the heap figures");
  const proxy = await startProxy();
  try {
    const data = SIZES.map((turns) => {
      const history = conversation(turns);
      const plan = planCompaction(buildHistoryEntries(history, () => crypto.randomUUID()))!;
      return { turns, history, json: JSON.stringify(history).length, summarised: plan.main.length + plan.turnPrefix.length, split: plan.turnPrefix.length > 0 };
    });
    for (const d of data) {
      console.log(
        `${d.turns} turns: ${d.history.length} messages, ${(d.json / 1e6).toFixed(2)} MB as JSON, ${d.summarised} messages summarised${d.split ? " (split turn: two summary requests)" : ""}, summary request ${(pageSide(d.history) / 1e3).toFixed(0)} K chars`,
      );
    }
    console.log(`window ${CONTEXT_WINDOW} tokens; summary answered by a local HTTP server (child process) in the stand-in proxy's stream format; rounds: ${rounds}`);

    const rows: Row[] = [
      { name: "compactIfNeeded, with the summary request to the local proxy", run: (h) => compaction(h, proxy.url, data.find((d) => d.history === h)!.split ? 2 : 1) },
      { name: "page-side work alone (trigger, entries, cut point, the request's text)", run: pageSide },
      { name: "pruning the history for one model request", run: pruneToolResults },
    ];
    const peer: Row = { name: "JSON.stringify of the whole history", run: (h) => JSON.stringify(h).length };

    for (const row of rows) {
      // One unmeasured round first, so that the compiler's warm-up is not counted.
      for (const d of data) {
        await row.run(d.history);
        await peer.run(d.history);
      }
      const samples = new Map<number, { ours: Sample[]; peer: Sample[] }>(SIZES.map((n) => [n, { ours: [], peer: [] }]));
      for (let r = 0; r < rounds; r++) {
        for (const d of data) {
          const slot = samples.get(d.turns)!;
          slot.ours.push(await measure(() => row.run(d.history)));
          slot.peer.push(await measure(() => peer.run(d.history)));
        }
      }
      console.log(`\n${row.name}`);
      const figures = new Map<number, { ms: number; heap: number; peerMs: number; peerHeap: number }>();
      for (const d of data) {
        const slot = samples.get(d.turns)!;
        const f = { ms: median(slot.ours.map((s) => s.ms)), heap: median(slot.ours.map((s) => s.heapMb)), peerMs: median(slot.peer.map((s) => s.ms)), peerHeap: median(slot.peer.map((s) => s.heapMb)) };
        figures.set(d.turns, f);
        console.log(`  ${String(d.turns).padStart(3)} turns: ${f.ms.toFixed(2)} ms (allocates ${f.heap.toFixed(2)} MB) | JSON.stringify ${f.peerMs.toFixed(2)} ms (${f.peerHeap.toFixed(2)} MB) | ratio time ${(f.ms / f.peerMs).toFixed(2)}, heap ${(f.heap / f.peerHeap).toFixed(2)}`);
      }
      const [small, large] = [figures.get(30)!, figures.get(300)!];
      console.log(`  growth 30 -> 300 turns (x10 is linear): time x${(large.ms / small.ms).toFixed(2)}, heap x${(large.heap / small.heap).toFixed(2)} | JSON.stringify time x${(large.peerMs / small.peerMs).toFixed(2)}, heap x${(large.peerHeap / small.peerHeap).toFixed(2)}`);
    }
    const answered = await proxy.requests();
    if (answered !== summaryRequestsSent) throw new Error(`the proxy answered ${answered} summary requests, ${summaryRequestsSent} were sent`);
    console.log(`\nsummary requests answered by the proxy: ${answered}`);
  } finally {
    proxy.child.kill();
  }
}

await main();
