import { USAGE } from './scripted-model.js';
import { formText } from './tax-documents.js';
import { appointmentDraft, emailDraft, timeContextOf } from './demo-drafts.js';
import { filesNamed, intentOf, pagesNamed, pdfEditKindOf, rotationOf, searchTermOf, splitRanges, type Intent } from './demo-request.js';

/**
 * The model of the demo: a conversation without queued scripts and without a real provider gets a
 * deterministic answer built from what the request holds (its messages, its tools, its time context)
 * and from the files the conversation has in the backend. It reads the latest request as a person's
 * words, calls the page's tools in the order a model would, and reads each tool's result in the next
 * turn. No randomness: the same request gives the same events.
 */

export interface DemoFile {
  id: string;
  name: string;
  /** The file's local path, as the page registered it. */
  path: string | null;
  classification: string | null;
  processed: boolean;
  /** Pages of a processed PDF, when the processing counted them. */
  pages: number | null;
  /** The extracted metadata fields. */
  data: Record<string, unknown>;
}

interface Block {
  type?: unknown;
  text?: unknown;
  id?: unknown;
  name?: unknown;
  arguments?: unknown;
}

interface Message {
  role?: unknown;
  content?: unknown;
  toolName?: unknown;
  toolCallId?: unknown;
  isError?: unknown;
}

export interface ProxyContext {
  systemPrompt?: unknown;
  messages?: unknown;
  tools?: unknown;
}

export type ToolCall = { id: string; name: string; arguments: Record<string, unknown> };

/** What the demo model answers: a text, or a tool call after a short text. */
export type DemoAnswer = { text: string; toolCall?: ToolCall };

const SUMMARY_PROMPT = 'You are a context summarization assistant.';
const MAX_QUOTE = 240;
const MAX_LISTED_FILES = 20;
const MAX_READS = 3;
const MAX_QUOTED_LINES = 12;
/** Tool rounds in one turn before the model stops and says so; no request can loop. */
const MAX_ROUNDS = 8;
/** Rows per organise call: the tool's soft guide is about 25. */
const ORGANIZE_BATCH = 25;
const PAGE_FIELDS = ['_raw.parsedJson.metadata.pages', '_raw.metadata.page_analysis'];

export function textOf(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .filter((b: Block) => b && b.type === 'text' && typeof b.text === 'string')
    .map((b: Block) => b.text as string)
    .join('\n');
}

function clip(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

function toolNames(tools: unknown): string[] {
  if (!Array.isArray(tools)) return [];
  return tools.map((t) => (t && typeof t.name === 'string' ? (t.name as string) : '')).filter((n) => n !== '');
}

const baseName = (path: string) => path.split(/[/\\]/).filter((p) => p !== '').at(-1) ?? path;
const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
const stemOf = (name: string) => name.replace(/\.[^.]*$/, '');
const isShelved = (name: string) => name.startsWith('zz_');
const isPdf = (name: string) => /\.pdf$/i.test(name);

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const record = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function kindText(classification: string | null): string {
  return classification ? classification.replace(/_/g, ' ') : 'not classified yet';
}

const money = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? `$${v.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}` : null);
const str = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : null);

/** A short sentence of what the extracted metadata says about a document. */
export function factsOf(f: DemoFile): string {
  const d = f.data;
  const parts: string[] = [];
  const form = str(d.form_name);
  const party = str(d.issuer_name) ?? str(d.vendor_name) ?? str(d.institution_name) ?? str(d.provider_name) ?? str(d.lender_name) ?? str(d.employer_name);
  if (form) parts.push(`Form ${formText(form)}`);
  else parts.push(kindText(f.classification));
  if (party) parts.push(`from ${party}`);
  if (str(d.taxpayer_name) ?? str(d.account_holder_name)) parts.push(`for ${str(d.taxpayer_name) ?? str(d.account_holder_name)}`);
  if (typeof d.tax_year === 'number') parts.push(`tax year ${d.tax_year}`);
  const date = str(d.invoice_date) ?? str(d.receipt_date) ?? str(d.statement_date) ?? str(d.period_end);
  if (date) parts.push(`dated ${date}`);
  if (str(d.invoice_number)) parts.push(`no. ${str(d.invoice_number)}`);
  const amount = money(d.total_amount) ?? money(d.wages) ?? money(d.interest_income) ?? money(d.ordinary_dividends) ?? money(d.mortgage_interest);
  if (amount) parts.push(`amount ${amount}`);
  return parts.join(', ');
}

function describeFiles(files: DemoFile[]): string {
  if (files.length === 0) {
    return 'No files have been added to this conversation yet. Add files or a folder in the file bank, then ask me about them.';
  }
  const lines = files.slice(0, MAX_LISTED_FILES).map((f) => `- ${f.name} (${kindText(f.classification)}${f.processed ? '' : ', still being processed'})`);
  if (files.length > MAX_LISTED_FILES) lines.push(`- … and ${files.length - MAX_LISTED_FILES} more`);
  return `This conversation holds ${files.length} file${files.length === 1 ? '' : 's'}:\n${lines.join('\n')}`;
}

/** The latest request and what has happened in reply to it so far. */
interface Turn {
  said: string;
  calls: ToolCall[];
  results: { name: string; callId: string; text: string; isError: boolean }[];
}

function callsIn(messages: Message[]): ToolCall[] {
  const calls: ToolCall[] = [];
  for (const m of messages) {
    if (m.role !== 'assistant' || !Array.isArray(m.content)) continue;
    for (const b of m.content as Block[]) {
      if (b && b.type === 'toolCall' && typeof b.name === 'string') calls.push({ id: typeof b.id === 'string' ? b.id : '', name: b.name, arguments: record(b.arguments) });
    }
  }
  return calls;
}

function turnOf(messages: Message[]): Turn & { start: number } {
  let start = messages.length - 1;
  while (start >= 0 && messages[start]!.role !== 'user') start--;
  const said = start >= 0 ? textOf(messages[start]!.content).trim() : '';
  const calls = callsIn(messages.slice(start + 1));
  const results: Turn['results'] = [];
  for (const m of messages.slice(start + 1)) {
    if (m.role === 'toolResult') {
      results.push({
        name: typeof m.toolName === 'string' ? m.toolName : 'tool',
        callId: typeof m.toolCallId === 'string' ? m.toolCallId : '',
        text: textOf(m.content),
        isError: m.isError === true,
      });
    }
  }
  return { said, calls, results, start };
}

interface Step {
  turn: Turn;
  /** Tool calls of the conversation's earlier requests. */
  earlier: ToolCall[];
  files: DemoFile[];
  tools: string[];
  id: string;
  systemPrompt: unknown;
  now: Date;
}

const call = (s: Step, text: string, name: string, args: Record<string, unknown>): DemoAnswer => ({ text, toolCall: { id: s.id, name, arguments: args } });

function lastResult(s: Step, name: string) {
  return [...s.turn.results].reverse().find((r) => r.name === name);
}

function callOf(s: Step, callId: string): ToolCall | undefined {
  return s.turn.calls.find((c) => c.id === callId);
}

/** The file a tool result item stands for: by id, else by its path's name. */
function fileOfItem(s: Step, item: Record<string, unknown>): DemoFile | undefined {
  const id = typeof item.id === 'string' ? item.id : null;
  const path = typeof item.path === 'string' ? item.path : null;
  return s.files.find((f) => f.id === id) ?? (path ? s.files.find((f) => f.path === path || f.name === baseName(path)) : undefined);
}

// ---- questions about the files ------------------------------------------------------------------

function filesStep(s: Step): DemoAnswer {
  const { said } = s.turn;
  if (s.files.length === 0) return { text: describeFiles(s.files) };
  const term = searchTermOf(said);
  // A question of what the files say ("which mention First Harbor Bank") is answered from their text: a
  // file whose name shares a word with the phrase is no answer to it.
  const named = term !== null && s.tools.includes('search_files') ? [] : filesNamed(said, s.files).filter((f) => f.processed);
  const reads = s.turn.results.filter((r) => r.name === 'read_file_content');
  const searched = lastResult(s, 'search_files');

  if (named.length > 0 && s.tools.includes('read_file_content') && !searched) {
    const readIds = new Set(reads.map((r) => String(callOf(s, r.callId)?.arguments.fileId ?? '')));
    const next = named.slice(0, MAX_READS).find((f) => !readIds.has(f.id));
    if (next) return call(s, `Let me read ${next.name}.`, 'read_file_content', { fileId: next.id });
    return { text: readAnswer(s, reads) };
  }
  if (!s.tools.includes('search_files')) return { text: describeFiles(s.files) };
  if (!searched) {
    return term
      ? call(s, `Let me search the files for “${term}”.`, 'search_files', { query: term })
      : call(s, 'Let me look at the files of this conversation.', 'search_files', {});
  }
  return { text: searchAnswer(s, searched.text) };
}

function readAnswer(s: Step, reads: Turn['results']): string {
  const parts = reads.map((r) => {
    const file = s.files.find((f) => f.id === callOf(s, r.callId)?.arguments.fileId);
    const name = file?.name ?? 'The file';
    const lines = r.text
      .split('\n')
      .map((l) => l.trim())
      .filter((l) => l !== '' && !/^\[.*(Use offset=|more lines in file).*\]$/.test(l));
    const quoted = lines.slice(0, MAX_QUOTED_LINES).map((l) => `> ${clip(l.replace(/^#+\s*/, ''), 160)}`);
    const more = lines.length > MAX_QUOTED_LINES ? `\n\n(${lines.length - MAX_QUOTED_LINES} more lines in the file.)` : '';
    const facts = file && file.classification ? `\n\nIn short: ${factsOf(file)}.` : '';
    return `**${name}** reads:\n\n${quoted.join('\n') || '> (no text)'}${more}${facts}`;
  });
  return parts.join('\n\n');
}

function searchAnswer(s: Step, text: string): string {
  const answer = record(parseJson(text));
  const items = list(answer.items).map(record);
  const message = str(record(answer.summary).message);
  if (answer.mode === 'search') {
    const term = searchTermOf(s.turn.said) ?? '';
    if (items.length === 0) return message ?? `None of the ${s.files.length} files of this conversation mentions “${term}”.`;
    const lines = items.slice(0, MAX_LISTED_FILES).map((item) => {
      const name = fileOfItem(s, item)?.name ?? baseName(String(item.path ?? ''));
      const excerpt = typeof item.excerpt === 'string' ? `: “${clip(item.excerpt.replace(/^\.\.\.|\.\.\.$/g, ''), 160)}”` : '';
      return `- **${name}**${excerpt}`;
    });
    const more = items.length > MAX_LISTED_FILES ? `\n- … and ${items.length - MAX_LISTED_FILES} more` : '';
    return `${items.length} file${items.length === 1 ? '' : 's'} mention${items.length === 1 ? 's' : ''} “${term}”:\n\n${lines.join('\n')}${more}`;
  }
  if (items.length === 0) return message ?? describeFiles(s.files);
  const lines = items.slice(0, MAX_LISTED_FILES).map((item) => {
    const file = fileOfItem(s, item);
    const name = file?.name ?? baseName(String(item.path ?? ''));
    if (!file || !file.processed) return `- **${name}**: still being processed`;
    return `- **${name}**: ${factsOf(file)}`;
  });
  const more = items.length > MAX_LISTED_FILES ? `\n- … and ${items.length - MAX_LISTED_FILES} more` : '';
  return `This conversation holds ${items.length} file${items.length === 1 ? '' : 's'}:\n\n${lines.join('\n')}${more}\n\nAsk me to read one of them, to search them for a word, or to organise them.`;
}

// ---- organising ----------------------------------------------------------------------------------

function organizeStep(s: Step): DemoAnswer {
  if (!s.tools.includes('organize_files')) {
    return { text: 'Organising files needs Organize mode: choose it in the mode picker, then ask me again.' };
  }
  if (s.files.length === 0) return { text: describeFiles(s.files) };
  const browsed = s.turn.results.find((r) => r.name === 'search_files');
  if (!browsed) return call(s, 'Let me look at the files to rename.', 'search_files', {});

  const items = list(record(parseJson(browsed.text)).items).map(record);
  const sources: string[] = [];
  const skipped: string[] = [];
  for (const item of items) {
    const path = typeof item.path === 'string' ? item.path : '';
    const file = fileOfItem(s, item);
    if (path === '' || isShelved(baseName(path))) continue;
    if (item.sidecar !== true || !file?.processed) skipped.push(`${baseName(path)} (still being processed)`);
    else if (file.classification === 'multiform_pdf') skipped.push(`${baseName(path)} (holds several forms: split it first)`);
    else sources.push(path);
  }
  const proposedIn = (calls: ToolCall[]) =>
    new Set(calls.filter((c) => c.name === 'organize_files').flatMap((c) => list(c.arguments.operations).map((op) => String(record(op).sourcePath ?? ''))));
  // The page pauses for review after each plan, so "the rest" is asked for in a request of its own.
  if (/\b(rest|remaining|others)\b/i.test(s.turn.said)) {
    const before = proposedIn(s.earlier);
    sources.splice(0, sources.length, ...sources.filter((p) => !before.has(p)));
  }
  const submitted = proposedIn(s.turn.calls);
  const pending = sources.filter((p) => !submitted.has(p));
  if (pending.length > 0) {
    const batch = pending.slice(0, ORGANIZE_BATCH);
    const operations = batch.map((sourcePath) => ({ operationType: 'rename', sourcePath }));
    const files = (n: number) => `${n} file${n === 1 ? '' : 's'}`;
    const text =
      submitted.size > 0
        ? `And the next ${files(batch.length)}.`
        : batch.length < pending.length
          ? `I will propose new names for the first ${files(batch.length)} of ${pending.length} from their metadata. When you have reviewed them, ask me to organise the rest.`
          : `I will propose new names for ${files(batch.length)} from their metadata.`;
    return call(s, text, 'organize_files', { operations });
  }
  if (sources.length === 0) {
    return { text: `There is nothing left that I can rename.${skipped.length > 0 ? ` Not included: ${skipped.join(', ')}.` : ''}` };
  }
  return { text: organizeAnswer(s, skipped) };
}

function organizeAnswer(s: Step, skipped: string[]): string {
  const renamed: string[] = [];
  const kept: string[] = [];
  const issues: string[] = [];
  for (const r of s.turn.results.filter((x) => x.name === 'organize_files')) {
    const result = record(parseJson(r.text));
    for (const issue of list(record(result.preflight).issues).map(record)) if (str(issue.message)) issues.push(str(issue.message)!);
    for (const op of list(result.reviewOperations).map(record)) {
      const from = baseName(String(op.sourcePath ?? ''));
      const to = baseName(String(op.destinationPath ?? op.sourcePath ?? ''));
      if (from !== to) renamed.push(`- ${from} → **${to}**`);
      else kept.push(`${from}${typeof op.proposeNameStatus === 'string' ? ` (${op.proposeNameStatus.replace(/_/g, ' ')})` : ''}`);
    }
  }
  const out: string[] = [];
  if (renamed.length > 0) out.push(`I proposed ${renamed.length} new name${renamed.length === 1 ? '' : 's'} under your organisation's naming rules:\n\n${renamed.slice(0, MAX_LISTED_FILES).join('\n')}${renamed.length > MAX_LISTED_FILES ? `\n- … and ${renamed.length - MAX_LISTED_FILES} more` : ''}`);
  else out.push('The metadata gave no new names: every file keeps its name.');
  if (kept.length > 0) out.push(`Keeping their names: ${kept.slice(0, MAX_LISTED_FILES).join(', ')}${kept.length > MAX_LISTED_FILES ? ', …' : ''}.`);
  if (skipped.length > 0) out.push(`Not included: ${skipped.join(', ')}.`);
  if (issues.length > 0) out.push(`The check found problems:\n\n${issues.map((i) => `- ${i}`).join('\n')}`);
  out.push('Nothing has been changed on disk yet. Press Manual takeover on the plan card to review the names and apply them.');
  return out.join('\n\n');
}

// ---- PDF edits -----------------------------------------------------------------------------------

const VERB = { merge: 'merge', split: 'split', rotate: 'rotate', delete: 'remove pages from' } as const;

function pdfTargets(s: Step): DemoFile[] | string {
  const kind = pdfEditKindOf(s.turn.said);
  const pdfs = s.files.filter((f) => isPdf(f.name) && !isShelved(f.name));
  if (pdfs.length === 0) return 'This conversation holds no PDF I could edit. Add PDFs in the file bank, then ask me again.';
  const named = filesNamed(s.turn.said, pdfs);
  const names = pdfs.slice(0, MAX_LISTED_FILES).map((f) => `- ${f.name}`).join('\n');
  if (kind === 'merge') {
    if (named.length >= 2) return named;
    if (named.length === 0 && pdfs.length >= 2) return pdfs;
    return `Which PDFs should I merge? Name at least two of these:\n\n${names}`;
  }
  if (named.length >= 1) return [named[0]!];
  if (pdfs.length === 1) return pdfs;
  return `Which PDF should I ${VERB[kind]}? Name one of these:\n\n${names}`;
}

function pageCountOf(value: unknown, fallback: number | null): number | null {
  if (Array.isArray(value)) return value.length;
  if (typeof value === 'number' && Number.isInteger(value) && value > 0) return value;
  return fallback;
}

/** Outputs sit beside their source, named after it, in the source's own separators. */
function beside(source: string, stem: string): string {
  return `${folderOf(source)}${stem}.pdf`;
}

function pdfOperation(s: Step, targets: { file: DemoFile; path: string; pages: number | null }[]): Record<string, unknown> | string {
  const said = s.turn.said;
  const kind = pdfEditKindOf(said);
  const first = targets[0]!;
  const stem = stemOf(baseName(first.path));
  if (kind === 'merge') {
    return { operationType: 'merge', sourcePaths: targets.map((t) => t.path), outputPath: beside(first.path, `${stem} merged`) };
  }
  const count = first.pages;
  if (count === null) return `I could not find how many pages ${first.file.name} has; it may still be processing.`;
  const outOfRange = (pages: number[]) => pages.find((p) => p < 1 || p > count);
  if (kind === 'rotate') {
    const pages = pagesNamed(said, count);
    const bad = outOfRange(pages);
    if (bad !== undefined) return `${first.file.name} has ${count} page${count === 1 ? '' : 's'}; there is no page ${bad}.`;
    const pageNumbers = pages.length > 0 ? pages : Array.from({ length: count }, (_, i) => i + 1);
    return { operationType: 'rotatePages', sourcePath: first.path, pageNumbers, rotationDegrees: rotationOf(said), outputPath: beside(first.path, `${stem} rotated`) };
  }
  if (kind === 'delete') {
    const pages = pagesNamed(said, count);
    if (pages.length === 0) return `Which pages of ${first.file.name} should I remove? It has ${count} page${count === 1 ? '' : 's'}.`;
    const bad = outOfRange(pages);
    if (bad !== undefined) return `${first.file.name} has ${count} page${count === 1 ? '' : 's'}; there is no page ${bad}.`;
    if (pages.length >= count) return `Removing every page of ${first.file.name} would leave nothing; name the pages to remove.`;
    return { operationType: 'deletePages', sourcePath: first.path, excludePageNumbers: pages, outputPath: beside(first.path, `${stem} edited`) };
  }
  if (count < 2) return `${first.file.name} has a single page; there is nothing to split.`;
  const ranges = splitRanges(said, count) ?? Array.from({ length: count }, (_, i) => [i + 1, i + 1] as [number, number]);
  const bad = ranges.find(([a, b]) => a < 1 || b > count || a > b);
  if (bad) return `${first.file.name} has ${count} pages; pages ${bad[0]}–${bad[1]} cannot be one part.`;
  const segments = ranges.map(([startPage, endPage]) => ({
    startPage,
    endPage,
    outputPath: beside(first.path, startPage === endPage ? `${stem} page ${startPage}` : `${stem} pages ${startPage}-${endPage}`),
  }));
  return { operationType: 'split', sourcePath: first.path, segments };
}

function pdfEditStep(s: Step): DemoAnswer {
  if (!s.tools.includes('edit_pdf')) return { text: 'PDF edits are not available in this conversation.' };
  const edited = lastResult(s, 'edit_pdf');
  if (edited) return { text: pdfEditAnswer(s, edited.text) };
  const targets = pdfTargets(s);
  if (typeof targets === 'string') return { text: targets };
  const queried = lastResult(s, 'query_sidecar');
  if (!queried && s.tools.includes('query_sidecar')) {
    return call(s, 'Let me look up the pages first.', 'query_sidecar', { fileIds: targets.map((f) => f.id), fields: PAGE_FIELDS });
  }
  const results = record(record(parseJson(queried?.text ?? '')).results);
  const resolved = targets.map((file) => {
    const row = record(results[file.id]);
    const path = typeof row._filePath === 'string' ? row._filePath : file.path;
    return { file, path, pages: pageCountOf(row[PAGE_FIELDS[0]!], file.pages) };
  });
  const missing = resolved.find((t) => !t.path);
  if (missing) return { text: `I could not find where ${missing.file.name} is on disk; add it to the file bank again.` };
  const op = pdfOperation(s, resolved as { file: DemoFile; path: string; pages: number | null }[]);
  if (typeof op === 'string') return { text: op };
  return call(s, 'Here is the edit I propose.', 'edit_pdf', { operations: [op] });
}

function pdfEditAnswer(s: Step, text: string): string {
  const proposal = record(parseJson(text));
  const issues = list(record(proposal.preflight).issues).map((i) => str(record(i).message)).filter((m): m is string => m !== null);
  if (issues.length > 0) return `The edit could not be prepared:\n\n${issues.map((i) => `- ${i}`).join('\n')}`;
  const failed = list(proposal.validation).map(record).filter((row) => row.ok !== true);
  if (failed.length > 0) return `The edit did not pass its check:\n\n${failed.map((row) => `- ${str(row.message) ?? 'invalid operation'}`).join('\n')}\n\nNo file was created.`;
  const operations = list(proposal.operations).map(record);
  const outputs = operations.flatMap((op) => [op.outputPath, ...list(op.segments).map((seg) => record(seg).outputPath)]).filter((p): p is string => typeof p === 'string');
  const sources = operations.flatMap((op) => [op.sourcePath, ...list(op.sourcePaths)]).filter((p): p is string => typeof p === 'string');
  const made = outputs.map((p) => `**${baseName(p)}**`).join(', ');
  const shelved = sources.map((p) => `zz_${baseName(p)}`).join(', ');
  return `The edit is ready for review and writes ${made}. Nothing is written until you press Apply on the card; after it, the source${sources.length === 1 ? ' is' : 's are'} kept as ${shelved}.`;
}

// ---- the model ----------------------------------------------------------------------------------

function chatAnswer(s: Step): string {
  const said = clip(s.turn.said, MAX_QUOTE);
  return [
    'I am the demo model of the local stand-in backend: I answer from what this conversation holds, without a real language model.',
    said ? `You wrote: “${said}”` : 'Write me a message to begin.',
    describeFiles(s.files),
    s.tools.length > 0 ? `Tools available in this conversation: ${s.tools.join(', ')}.` : 'No tools are available in this conversation.',
    'Ask me about your files, to organise them, to merge, split or rotate PDF pages, or to draft an e-mail or an appointment. For a real model, start the stand-in with DEVBACKEND_MODEL_URL and DEVBACKEND_MODEL_KEY.',
  ].join('\n\n');
}

const STEPS: Record<Intent, (s: Step) => DemoAnswer> = {
  files: filesStep,
  organize: organizeStep,
  pdf_edit: pdfEditStep,
  email: (s) => ({ text: `Here is a draft:\n\n${emailDraft(s.turn.said, s.files.map((f) => f.name))}\n\nPress Open in Email to finish it in your mail program.` }),
  appointment: (s) => {
    const draft = appointmentDraft(s.turn.said, timeContextOf(s.systemPrompt, s.now));
    return { text: `Here is the appointment:\n\n${draft.text}\n\nPress Add to Calendar to put it in your calendar.` };
  },
  chat: (s) => ({ text: chatAnswer(s) }),
};

export function demoAnswer(context: ProxyContext, files: DemoFile[], now: Date = new Date()): DemoAnswer {
  const messages = (Array.isArray(context.messages) ? context.messages : []) as Message[];
  const tools = toolNames(context.tools);

  if (typeof context.systemPrompt === 'string' && context.systemPrompt.startsWith(SUMMARY_PROMPT)) {
    const asked = messages.filter((m) => m.role === 'user').map((m) => clip(textOf(m.content), 120)).filter((t) => t);
    return {
      text:
        `## Goal\n${asked[0] ?? 'Not stated.'}\n\n## Progress\n- ${messages.length} earlier messages, summarised by the demo model.\n` +
        `${asked.length > 1 ? `- Latest request: ${asked.at(-1)}\n` : ''}\n## Next Steps\n- Continue from the latest request.`,
    };
  }

  const turn = turnOf(messages);
  const last = turn.results.at(-1);
  if (last?.isError && messages.at(-1)?.role === 'toolResult') return { text: `The tool ${last.name} failed: ${clip(last.text, MAX_QUOTE)}` };
  if (turn.results.length >= MAX_ROUNDS) return { text: `I stopped after ${MAX_ROUNDS} tool calls for one request. Ask me again, more narrowly.` };
  const earlier = callsIn(messages.slice(0, Math.max(0, turn.start)));
  const step: Step = { turn, earlier, files, tools, id: `demo_${messages.length}`, systemPrompt: context.systemPrompt, now };
  return STEPS[intentOf(turn.said)](step);
}

/** The answer as proxy events: the text in word-sized deltas, then the tool call, then "done". */
export function demoEvents(answer: DemoAnswer): unknown[] {
  const events: unknown[] = [{ type: 'start' }, { type: 'text_start', contentIndex: 0 }];
  for (const piece of answer.text.match(/\S+\s*|\s+/g) ?? []) events.push({ type: 'text_delta', contentIndex: 0, delta: piece });
  events.push({ type: 'text_end', contentIndex: 0 });
  if (answer.toolCall) {
    const { id, name } = answer.toolCall;
    events.push({ type: 'toolcall_start', contentIndex: 1, id, toolName: name });
    events.push({ type: 'toolcall_delta', contentIndex: 1, delta: JSON.stringify(answer.toolCall.arguments) });
    events.push({ type: 'toolcall_end', contentIndex: 1 });
  }
  events.push({ type: 'done', reason: answer.toolCall ? 'toolUse' : 'stop', usage: USAGE });
  return events;
}
