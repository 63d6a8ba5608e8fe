import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { asService } from '../src/db/as-caller.js';
import { accessToken, startBackendWith, type TestBackend } from './helpers.js';

// The stand-in as `./make.sh run` starts it: no control API, no scripts, no provider.
let t: TestBackend;
let token: string;

before(async () => {
  t = await startBackendWith([]);
  token = await accessToken(t);
});
after(() => t.stop());

const TOOLS = [
  { name: 'search_files', label: 'Search files', description: 'Search', parameters: { type: 'object', properties: {} } },
  { name: 'read_file_content', label: 'Read file content', description: 'Read', parameters: { type: 'object', properties: {} } },
];

async function ask(conversationId: string, messages: unknown[], systemPrompt = 'You are the assistant.', tools: unknown[] = TOOLS): Promise<any[]> {
  const res = await fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model: { id: 'claude-sonnet-4-6', provider: 'anthropic', api: 'anthropic-messages' },
      context: { systemPrompt, messages, tools, conversationId, agentPromptId: randomUUID(), orgId: t.demo.orgId },
      options: { transport: 'auto' },
    }),
  });
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'text/event-stream');
  return (await res.text())
    .split('\n')
    .filter((l) => l.startsWith('data: '))
    .map((l) => JSON.parse(l.slice(6)));
}

const textOf = (events: any[]) => events.filter((e) => e.type === 'text_delta').map((e) => e.delta).join('');
const user = (text: string) => ({ role: 'user', content: text, timestamp: 1 });

async function addFile(conversationId: string, name: string, classification: string | null, parsed: boolean) {
  await asService(t.backend.app.engine, async (tx) => {
    const f = await tx.query(
      `insert into public.files (org_id, original_filename, source_path, classification, parsed_md)
       values ($1::uuid, $2, $3, $4, $5) returning id::text as id`,
      [t.demo.orgId, name, `/clients/${name}`, classification, parsed ? '# text' : null],
    );
    await tx.query('insert into public.conversation_files (conversation_id, file_id, org_id) values ($1::uuid, $2::uuid, $3::uuid)', [
      conversationId,
      f.rows[0].id,
      t.demo.orgId,
    ]);
  });
}

describe('the demo model answers an unscripted conversation', () => {
  test('a text turn that quotes the message, names the tools and says the conversation has no files', async () => {
    const events = await ask(randomUUID(), [user('Hello, who are you?')]);
    assert.deepEqual(events[0], { type: 'start' });
    assert.deepEqual(events[1], { type: 'text_start', contentIndex: 0 });
    assert.ok(events.filter((e) => e.type === 'text_delta').length > 5, 'streamed in pieces');
    assert.deepEqual(events.at(-2), { type: 'text_end', contentIndex: 0 });
    assert.equal(events.at(-1).type, 'done');
    assert.equal(events.at(-1).reason, 'stop');
    const text = textOf(events);
    assert.match(text, /You wrote: “Hello, who are you\?”/);
    assert.match(text, /Tools available in this conversation: search_files, read_file_content\./);
    assert.match(text, /No files have been added to this conversation yet/);
  });

  test('the same request gets the same answer', async () => {
    const c = randomUUID();
    assert.deepEqual(await ask(c, [user('same words')]), await ask(c, [user('same words')]));
  });

  test("the conversation's files are listed, and a question about them becomes a search_files call", async () => {
    const c = randomUUID();
    await addFile(c, 'W2-2024.pdf', 'form_w2', true);
    await addFile(c, 'notes.txt', null, false);
    const listed = textOf(await ask(c, [user('hi')]));
    assert.match(listed, /This conversation holds 2 files:\n- notes\.txt \(not classified yet, still being processed\)\n- W2-2024\.pdf \(form w2\)/);

    const call = await ask(c, [user('What is in my documents?')]);
    assert.deepEqual(
      call.filter((e) => e.type.startsWith('toolcall')),
      [
        { type: 'toolcall_start', contentIndex: 1, id: 'demo_1', toolName: 'search_files' },
        { type: 'toolcall_delta', contentIndex: 1, delta: '{}' },
        { type: 'toolcall_end', contentIndex: 1 },
      ],
    );
    assert.equal(call.at(-1).reason, 'toolUse');

    const result = {
      role: 'toolResult',
      toolCallId: 'demo_1',
      toolName: 'search_files',
      content: [{ type: 'text', text: '{"mode":"browse","items":[{"id":"x","path":"/clients/W2-2024.pdf","type":"file","sidecar":true}]}' }],
      isError: false,
      timestamp: 3,
    };
    const summary = textOf(await ask(c, [user('What is in my documents?'), { role: 'assistant', content: [] }, result]));
    assert.match(summary, /^This conversation holds 1 file:\n\n- \*\*W2-2024\.pdf\*\*: form w2/);
    assert.doesNotMatch(summary, /\{"|\/clients\//, 'neither raw JSON nor full paths');
  });

  test('a failed tool is said so, and a compaction request gets a checkpoint', async () => {
    const c = randomUUID();
    const failed = { role: 'toolResult', toolCallId: 'x', toolName: 'read_file_content', content: [{ type: 'text', text: 'File not found: F9' }], isError: true };
    assert.equal(textOf(await ask(c, [user('read it'), failed])), 'The tool read_file_content failed: File not found: F9');
    const summary = textOf(await ask(c, [user('Sort the 2024 receipts'), user('then rename them')], 'You are a context summarization assistant. Summarise.'));
    assert.match(summary, /^## Goal\nSort the 2024 receipts\n\n## Progress\n- 2 earlier messages/);
    assert.match(summary, /Latest request: then rename them/);
  });
});

// ---- the product's jobs, driven through the page's tools ----------------------------------------

const tool = (name: string) => ({ name, label: name, description: name, parameters: { type: 'object', properties: {} } });
const ORGANIZE_TOOLS = ['search_files', 'read_file_content', 'grep_file_content', 'query_sidecar', 'edit_pdf', 'organize_files'].map(tool);
const ANALYZE_TOOLS = ORGANIZE_TOOLS.filter((x) => x.name !== 'organize_files');
const FOLDER = '/home/ana/Clients/Reyes 2024';

interface FileSpec {
  name: string;
  classification?: string | null;
  text?: string;
  pages?: number;
  data?: Record<string, unknown>;
}

/** Files of one conversation, stored as the pipeline leaves them; their ids by name. */
async function addFiles(conversationId: string, specs: FileSpec[]): Promise<Record<string, string>> {
  const ids: Record<string, string> = {};
  await asService(t.backend.app.engine, async (tx) => {
    for (const f of specs) {
      const processed = f.text !== undefined;
      const parsedJson = processed ? { metadata: { pages: Array.from({ length: f.pages ?? 1 }, (_, i) => ({ page_number: i + 1, original_orientation_angle: 0 })) } } : null;
      const r = await tx.query(
        `insert into public.files (org_id, original_filename, source_path, classification, parsed_md, parsed_json, metadata)
         values ($1::uuid, $2, $3, $4, $5, $6::jsonb, $7::jsonb) returning id::text as id`,
        [t.demo.orgId, f.name, `${FOLDER}/${f.name}`, f.classification ?? null, f.text ?? null, parsedJson && JSON.stringify(parsedJson),
          f.data ? JSON.stringify({ metadataType: f.classification, schema_version: 'v1', data: f.data }) : null],
      );
      ids[f.name] = String(r.rows[0].id);
      await tx.query('insert into public.conversation_files (conversation_id, file_id, org_id) values ($1::uuid, $2::uuid, $3::uuid)', [
        conversationId, ids[f.name], t.demo.orgId,
      ]);
    }
  });
  return ids;
}

type Call = { id: string; name: string; arguments: any };
type Run = (call: Call) => string | { error: string };

function toolCallOf(events: any[]): Call | undefined {
  const start = events.find((e) => e.type === 'toolcall_start');
  if (!start) return undefined;
  const delta = events.filter((e) => e.type === 'toolcall_delta').map((e) => e.delta).join('');
  return { id: start.id, name: start.toolName, arguments: JSON.parse(delta) };
}

/** One request as the page's loop runs it: each tool call is answered by `run` and sent back, until a text answer. */
async function converse(conversationId: string, said: string, run: Run, tools = ORGANIZE_TOOLS, systemPrompt = 'You are the assistant.', history: unknown[] = []) {
  const messages: unknown[] = [...history, user(said)];
  const calls: Call[] = [];
  for (let round = 0; round < 12; round++) {
    const events = await ask(conversationId, messages, systemPrompt, tools);
    const text = textOf(events);
    const found = toolCallOf(events);
    if (!found) {
      assert.equal(events.at(-1).reason, 'stop');
      return { calls, text, messages };
    }
    assert.equal(events.at(-1).reason, 'toolUse');
    calls.push(found);
    messages.push({ role: 'assistant', content: [{ type: 'text', text }, { type: 'toolCall', ...found }], stopReason: 'toolUse', timestamp: 2 });
    const r = run(found);
    const isError = typeof r !== 'string';
    messages.push({ role: 'toolResult', toolCallId: found.id, toolName: found.name, content: [{ type: 'text', text: isError ? r.error : r }], isError, timestamp: 3 });
  }
  throw new Error('the demo model never gave a final answer');
}

/** The page's tools as they answer, over the files of `addFiles`. */
function pageTools(ids: Record<string, string>, specs: FileSpec[], overrides: Partial<Record<string, Run>> = {}): Run {
  const byId = new Map(specs.map((f) => [ids[f.name]!, f]));
  return (c) => {
    const own = overrides[c.name];
    if (own) return own(c);
    if (c.name === 'search_files') {
      const q = typeof c.arguments.query === 'string' ? c.arguments.query.toLowerCase() : '';
      const items = specs
        .filter((f) => q === '' || (f.text ?? '').toLowerCase().includes(q))
        .map((f) => ({
          id: ids[f.name], path: `${FOLDER}/${f.name}`, type: 'file', sidecar: f.text !== undefined,
          ...(q ? { excerpt: (f.text ?? '').slice(Math.max(0, (f.text ?? '').toLowerCase().indexOf(q) - 10), (f.text ?? '').toLowerCase().indexOf(q) + 30) } : {}),
        }));
      return JSON.stringify({ mode: q ? 'search' : 'browse', items, summary: { truncated: false } }, null, 2);
    }
    if (c.name === 'read_file_content') return byId.get(c.arguments.fileId)?.text ?? '';
    if (c.name === 'query_sidecar') {
      const results: Record<string, unknown> = {};
      for (const id of c.arguments.fileIds) {
        const f = byId.get(id)!;
        results[id] = {
          '_raw.parsedJson.metadata.pages': Array.from({ length: f.pages ?? 1 }, (_, i) => ({ page_number: i + 1, original_orientation_angle: 0 })),
          _filePath: `${FOLDER}/${f.name}`,
        };
      }
      return JSON.stringify({ results });
    }
    if (c.name === 'edit_pdf') {
      return JSON.stringify({ message: 'Validation passed.', pickedRoot: FOLDER, operations: c.arguments.operations, validation: c.arguments.operations.map((_: unknown, index: number) => ({ index, ok: true })) });
    }
    if (c.name === 'organize_files') {
      const reviewOperations = c.arguments.operations.map((op: any) => {
        const f = specs.find((s) => `${FOLDER}/${s.name}` === op.sourcePath)!;
        const renamed = f.data?.form_name ? `${f.data.tax_year} ${String(f.data.form_name).toUpperCase()} ${f.data.issuer_name}.pdf` : f.name;
        return { operationType: 'rename', sourcePath: op.sourcePath, destinationPath: `${FOLDER}/${renamed}`, ...(f.data ? {} : { proposeNameStatus: 'missing_fields' }) };
      });
      return JSON.stringify({ results: [], message: 'Prepared rename proposals from sidecar metadata.', pickedRoot: FOLDER, reviewOperations, preflight: { ready: true, issues: [] } });
    }
    throw new Error(`unexpected tool ${c.name}`);
  };
}

const CLIENT: FileSpec[] = [
  { name: 'W2 scan.pdf', classification: 'tax_form', text: 'Form W-2 Wage and Tax Statement 2024\nEmployer: Acme Corp\nEmployee: Ana Reyes\nWages: 52,000.00', data: { form_name: 'w_2', issuer_name: 'Acme Corp', taxpayer_name: 'Ana Reyes', tax_year: 2024, wages: 52000 } },
  { name: 'interest.pdf', classification: 'tax_form', text: 'Form 1099-INT 2024\nPayer: First Bank\nInterest income 312.40', data: { form_name: '1099_int', issuer_name: 'First Bank', tax_year: 2024, interest_income: 312.4 } },
  { name: 'Acme invoice.pdf', classification: 'invoice', text: '# Invoice 0042\nAcme Office Supply\nDate: 2024-03-14\nTotal due: 1,250.00', data: { vendor_name: 'Acme Office Supply', invoice_date: '2024-03-14', invoice_number: '0042', total_amount: 1250 } },
];

describe('the demo model answers questions about the files from their content', () => {
  test('"what do I have" browses with search_files and answers with names and metadata, not JSON or paths', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const { calls, text } = await converse(c, 'What documents do I have?', pageTools(ids, CLIENT));
    assert.deepEqual(calls.map((x) => [x.name, x.arguments]), [['search_files', {}]]);
    assert.match(text, /^This conversation holds 3 files:/);
    assert.match(text, /- \*\*W2 scan\.pdf\*\*: Form W-2, from Acme Corp, for Ana Reyes, tax year 2024, amount \$52,000\.00/);
    assert.match(text, /- \*\*interest\.pdf\*\*: Form 1099-INT, from First Bank, tax year 2024, amount \$312\.40/);
    assert.match(text, /- \*\*Acme invoice\.pdf\*\*: invoice, from Acme Office Supply, dated 2024-03-14, no\. 0042, amount \$1,250\.00/);
    assert.doesNotMatch(text, /[{}"]|\/home\//);
  });

  test('a file the request names is read with read_file_content, and the answer quotes it', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const { calls, text } = await converse(c, 'What does the Acme invoice say?', pageTools(ids, CLIENT));
    assert.deepEqual(calls.map((x) => [x.name, x.arguments]), [['read_file_content', { fileId: ids['Acme invoice.pdf'] }]]);
    assert.match(text, /^\*\*Acme invoice\.pdf\*\* reads:\n\n> Invoice 0042\n> Acme Office Supply\n> Date: 2024-03-14\n> Total due: 1,250\.00/);
    assert.match(text, /In short: invoice, from Acme Office Supply/);
  });

  test('two named files are read one after the other, in the order named', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const { calls, text } = await converse(c, 'Summarize interest.pdf and W2 scan.pdf', pageTools(ids, CLIENT));
    assert.deepEqual(calls.map((x) => x.arguments.fileId), [ids['interest.pdf'], ids['W2 scan.pdf']]);
    assert.ok(text.indexOf('**interest.pdf** reads') < text.indexOf('**W2 scan.pdf** reads'));
  });

  test('a question about a word searches the content and names the files that hold it', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const found = await converse(c, 'Which files mention "First Bank"?', pageTools(ids, CLIENT));
    assert.deepEqual(found.calls.map((x) => [x.name, x.arguments]), [['search_files', { query: 'First Bank' }]]);
    assert.match(found.text, /^1 file mentions “First Bank”:\n\n- \*\*interest\.pdf\*\*: “.*First Bank/);
    const none = await converse(c, 'Do any documents contain Globex?', pageTools(ids, CLIENT));
    assert.deepEqual(none.calls[0]!.arguments, { query: 'Globex' });
    assert.equal(none.text, 'None of the 3 files of this conversation mentions “Globex”.');
  });

  test("a phrase that shares a word with a file's name is searched in the files' text, not read from that file", async () => {
    const c = randomUUID();
    const specs: FileSpec[] = [
      { name: 'bank-activity.csv', classification: 'bank_statement', text: 'date,description,amount\n2024-01-03,Deposit,1200.00' },
      { name: 'Reyes 1099-INT.pdf', classification: 'tax_form', text: 'Form 1099-INT 2024\nPayer: First Harbor Bank\nInterest income 88.20' },
      { name: 'Reyes savings 1099.pdf', classification: 'tax_form', text: 'Form 1099-INT 2024\nPAYER: FIRST HARBOR BANK N.A.\nInterest income 14.02' },
    ];
    const ids = await addFiles(c, specs);
    const { calls, text } = await converse(c, 'Which documents mention First Harbor Bank?', pageTools(ids, specs));
    assert.deepEqual(calls.map((x) => [x.name, x.arguments]), [['search_files', { query: 'First Harbor Bank' }]]);
    assert.match(text, /^2 files mention “First Harbor Bank”:/);
    assert.match(text, /\*\*Reyes 1099-INT\.pdf\*\*/);
    assert.match(text, /\*\*Reyes savings 1099\.pdf\*\*/);
    assert.doesNotMatch(text, /bank-activity/);
  });

  test('without files it says how to add them, and calls no tool', async () => {
    const { calls, text } = await converse(randomUUID(), 'What is in my files?', () => assert.fail('no tool expected'));
    assert.deepEqual(calls, []);
    assert.match(text, /^No files have been added to this conversation yet/);
  });
});

describe('the demo model organises with organize_files', () => {
  const FILES: FileSpec[] = [
    ...CLIENT.slice(0, 2),
    { name: 'zz_old scan.pdf', classification: 'tax_form', text: 'old', data: { form_name: 'w_2' } },
    { name: 'bundle.pdf', classification: 'multiform_pdf', text: 'several forms' },
    { name: 'new upload.pdf' },
  ];

  test('it browses, proposes a rename for every processed file, and reports the names the tool composed', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, FILES);
    const { calls, text } = await converse(c, 'Please organize these files', pageTools(ids, FILES));
    assert.deepEqual(calls.map((x) => x.name), ['search_files', 'organize_files']);
    assert.deepEqual(calls[1]!.arguments, {
      operations: [`${FOLDER}/W2 scan.pdf`, `${FOLDER}/interest.pdf`].map((sourcePath) => ({ operationType: 'rename', sourcePath })),
    });
    assert.match(text, /^I proposed 2 new names under your organisation's naming rules:\n\n- W2 scan\.pdf → \*\*2024 W_2 Acme Corp\.pdf\*\*\n- interest\.pdf → \*\*2024 1099_INT First Bank\.pdf\*\*/);
    assert.match(text, /Not included: bundle\.pdf \(holds several forms: split it first\), new upload\.pdf \(still being processed\)\./);
    assert.match(text, /Press Manual takeover on the plan card/);
    assert.doesNotMatch(text, /\/home\//);
  });

  test('a large folder goes in batches of 25, one call after the other', async () => {
    const c = randomUUID();
    const many: FileSpec[] = Array.from({ length: 30 }, (_, i) => ({ name: `receipt ${String(i + 1).padStart(2, '0')}.pdf`, classification: 'receipt', text: `Receipt ${i}` }));
    const ids = await addFiles(c, many);
    const { calls, text } = await converse(c, 'Rename my receipts', pageTools(ids, many));
    assert.deepEqual(calls.map((x) => [x.name, x.arguments.operations?.length]), [['search_files', undefined], ['organize_files', 25], ['organize_files', 5]]);
    assert.match(text, /^The metadata gave no new names: every file keeps its name\./);
    assert.match(text, /Keeping their names: receipt 01\.pdf \(missing fields\)/);
  });

  test('the page pauses after a plan; "the rest" in the next request proposes the files no earlier plan held', async () => {
    const c = randomUUID();
    const many: FileSpec[] = Array.from({ length: 27 }, (_, i) => ({ name: `receipt ${String(i + 1).padStart(2, '0')}.pdf`, classification: 'receipt', text: `Receipt ${i}` }));
    const ids = await addFiles(c, many);
    const run = pageTools(ids, many);
    // As the page runs it: the first plan ends the run, and its result waits in the history.
    const history: unknown[] = [user('Organize my receipts')];
    for (;;) {
      const events = await ask(c, history, 'You are the assistant.', ORGANIZE_TOOLS);
      const found = toolCallOf(events)!;
      history.push({ role: 'assistant', content: [{ type: 'text', text: textOf(events) }, { type: 'toolCall', ...found }], stopReason: 'toolUse', timestamp: 2 });
      history.push({ role: 'toolResult', toolCallId: found.id, toolName: found.name, content: [{ type: 'text', text: run(found) as string }], isError: false, timestamp: 3 });
      if (found.name === 'organize_files') {
        assert.equal(found.arguments.operations.length, 25);
        assert.equal(textOf(events), 'I will propose new names for the first 25 files of 27 from their metadata. When you have reviewed them, ask me to organise the rest.');
        break;
      }
    }
    history.push({ role: 'assistant', content: [{ type: 'text', text: 'Ready for your review.' }], stopReason: 'stop', timestamp: 4 });
    const rest = await converse(c, 'Now organise the rest', run, ORGANIZE_TOOLS, 'You are the assistant.', history);
    assert.deepEqual(rest.calls.map((x) => x.name), ['search_files', 'organize_files']);
    assert.deepEqual(rest.calls[1]!.arguments.operations.map((op: any) => op.sourcePath), [`${FOLDER}/receipt 26.pdf`, `${FOLDER}/receipt 27.pdf`]);
    const done = await converse(c, 'Organize the rest, please', run, ORGANIZE_TOOLS, 'You are the assistant.', rest.messages);
    assert.deepEqual(done.calls.map((x) => x.name), ['search_files']);
    assert.equal(done.text, 'There is nothing left that I can rename.');
  });

  test('a plan the check refuses is reported with its issues', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const refused = () => JSON.stringify({ results: [], message: '', preflight: { ready: false, issues: [{ code: 'noPickedRoot', message: 'No picked root could be inferred.' }] } });
    const { text } = await converse(c, 'organise the folder', pageTools(ids, CLIENT, { organize_files: refused }));
    assert.match(text, /The check found problems:\n\n- No picked root could be inferred\./);
  });

  test('without the organise tool (analyse mode) it says which mode organises', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const { calls, text } = await converse(c, 'Organize these files', pageTools(ids, CLIENT), ANALYZE_TOOLS);
    assert.deepEqual(calls, []);
    assert.match(text, /needs Organize mode/);
  });
});

describe('the demo model edits PDFs with edit_pdf', () => {
  const PDFS: FileSpec[] = [
    { name: 'Acme invoice.pdf', classification: 'invoice', text: 'Invoice', pages: 1 },
    { name: 'Globex invoice.pdf', classification: 'invoice', text: 'Invoice', pages: 2 },
    { name: 'bank statement.pdf', classification: 'bank_statement', text: 'Statement', pages: 4 },
    { name: 'notes.txt', classification: 'other', text: 'notes' },
  ];
  const at = (name: string) => `${FOLDER}/${name}`;
  const cases: [string, string[], unknown][] = [
    ['Merge Acme invoice.pdf and Globex invoice.pdf', ['Acme invoice.pdf', 'Globex invoice.pdf'],
      { operationType: 'merge', sourcePaths: [at('Acme invoice.pdf'), at('Globex invoice.pdf')], outputPath: at('Acme invoice merged.pdf') }],
    ['Combine the Globex invoice with the Acme invoice', ['Globex invoice.pdf', 'Acme invoice.pdf'],
      { operationType: 'merge', sourcePaths: [at('Globex invoice.pdf'), at('Acme invoice.pdf')], outputPath: at('Globex invoice merged.pdf') }],
    ['Split the bank statement after page 2', ['bank statement.pdf'],
      { operationType: 'split', sourcePath: at('bank statement.pdf'), segments: [
        { startPage: 1, endPage: 2, outputPath: at('bank statement pages 1-2.pdf') }, { startPage: 3, endPage: 4, outputPath: at('bank statement pages 3-4.pdf') }] }],
    ['split bank statement.pdf into single pages', ['bank statement.pdf'],
      { operationType: 'split', sourcePath: at('bank statement.pdf'), segments: [1, 2, 3, 4].map((p) => ({ startPage: p, endPage: p, outputPath: at(`bank statement page ${p}.pdf`) })) }],
    ['Rotate page 2 of the bank statement upside down', ['bank statement.pdf'],
      { operationType: 'rotatePages', sourcePath: at('bank statement.pdf'), pageNumbers: [2], rotationDegrees: 180, outputPath: at('bank statement rotated.pdf') }],
    ['rotate the Globex invoice', ['Globex invoice.pdf'],
      { operationType: 'rotatePages', sourcePath: at('Globex invoice.pdf'), pageNumbers: [1, 2], rotationDegrees: 90, outputPath: at('Globex invoice rotated.pdf') }],
    ['Remove pages 3 and 4 from the bank statement', ['bank statement.pdf'],
      { operationType: 'deletePages', sourcePath: at('bank statement.pdf'), excludePageNumbers: [3, 4], outputPath: at('bank statement edited.pdf') }],
    ['delete the last page of the bank statement', ['bank statement.pdf'],
      { operationType: 'deletePages', sourcePath: at('bank statement.pdf'), excludePageNumbers: [4], outputPath: at('bank statement edited.pdf') }],
  ];
  let c: string;
  let ids: Record<string, string>;
  before(async () => {
    c = randomUUID();
    ids = await addFiles(c, PDFS);
  });

  for (const [said, targets, operation] of cases) {
    test(`${said}: the pages are looked up, then the edit is proposed`, async () => {
      const { calls, text } = await converse(c, said, pageTools(ids, PDFS));
      assert.deepEqual(calls.map((x) => x.name), ['query_sidecar', 'edit_pdf']);
      assert.deepEqual(calls[0]!.arguments, { fileIds: targets.map((n) => ids[n]), fields: ['_raw.parsedJson.metadata.pages', '_raw.metadata.page_analysis'] });
      assert.deepEqual(calls[1]!.arguments, { operations: [operation] });
      assert.match(text, /^The edit is ready for review and writes \*\*.+\.pdf\*\*.*Nothing is written until you press Apply on the card; after it, the sources? (is|are) kept as zz_/);
    });
  }

  const refusals: [string, RegExp, number][] = [
    ['Remove page 9 from the bank statement', /^bank statement\.pdf has 4 pages; there is no page 9\.$/, 1],
    ['Remove pages from the bank statement', /^Which pages of bank statement\.pdf should I remove\? It has 4 pages\.$/, 1],
    ['Split the Acme invoice', /^Acme invoice\.pdf has a single page; there is nothing to split\.$/, 1],
    ['Rotate the PDF', /^Which PDF should I rotate\? Name one of these:\n\n- Acme invoice\.pdf\n- bank statement\.pdf\n- Globex invoice\.pdf$/, 0],
    ['Merge the Acme invoice', /^Which PDFs should I merge\?/, 0],
  ];
  for (const [said, answer, queries] of refusals) {
    test(`${said}: no edit is proposed, and the answer says why`, async () => {
      const { calls, text } = await converse(c, said, pageTools(ids, PDFS));
      assert.equal(calls.length, queries);
      assert.ok(calls.every((x) => x.name === 'query_sidecar'));
      assert.match(text, answer);
    });
  }

  test('an edit the native check refuses is reported with its message', async () => {
    const failed = () => JSON.stringify({ message: 'Some operations failed validation.', operations: [], validation: [{ index: 0, ok: false, message: 'Output already exists' }] });
    const { text } = await converse(c, 'rotate the Globex invoice', pageTools(ids, PDFS, { edit_pdf: failed }));
    assert.equal(text, 'The edit did not pass its check:\n\n- Output already exists\n\nNo file was created.');
  });
});

describe('the demo model drafts e-mails and appointments as cards', () => {
  const TIME = '\n\n## User Time Context\n- Current local time: Thursday, January 15, 2026 at 2:30:05 PM Eastern Standard Time\n- Local timezone: America/New_York\n- Current UTC time: 2026-01-15T19:30:05.250Z\n- Current UTC offset minutes: -300\n';
  const block = (text: string, lang: string) => new RegExp('```' + lang + '\\n([\\s\\S]*?)\\n```').exec(text)?.[1];

  test('an e-mail request answers with an email block: the address in To, the topic in Subject, the received files in Body', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const { calls, text } = await converse(c, 'Write an email to ana.reyes@example.com about her missing 1099-DIV', pageTools(ids, CLIENT));
    assert.deepEqual(calls, []);
    const email = block(text, 'email');
    assert.ok(email, text);
    assert.match(email!, /^To: ana\.reyes@example\.com\nSubject: Her missing 1099-DIV\nBody: Hello,\n\nThank you for the documents\. We have received:\n- Acme invoice\.pdf\n- interest\.pdf\n- W2 scan\.pdf\n/);
    assert.match(text, /Open in Email/);
  });

  test('an organisation address given as "from" goes into From', async () => {
    const { text } = await converse(randomUUID(), 'Draft an email from office@reyes-cpa.com to bo@example.org regarding the engagement letter', () => assert.fail());
    assert.match(block(text, 'email')!, /^To: bo@example\.org\nFrom: office@reyes-cpa\.com\nSubject: The engagement letter\nBody: Hello,\n\nI am writing to you about the engagement letter\./);
  });

  const appointments: [string, string, string, string][] = [
    ['Schedule a meeting with Ana Reyes tomorrow at 3pm', '20260116T200000Z', '20260116T210000Z', 'Meeting with Ana Reyes'],
    ['Book an appointment on Monday at 9:30 am for 30 minutes', '20260119T143000Z', '20260119T150000Z', 'Client meeting'],
    ['Set up an appointment on 2026-02-03 at 16:00 about the 2025 return', '20260203T210000Z', '20260203T220000Z', 'Meeting: the 2025 return'],
    ['calendar: meeting on January 5 at noon for 2 hours', '20270105T170000Z', '20270105T190000Z', 'Client meeting'],
  ];
  for (const [said, start, end, summary] of appointments) {
    test(`${said}: a calendar block at ${start}`, async () => {
      const { calls, text } = await converse(randomUUID(), said, () => assert.fail(), ORGANIZE_TOOLS, `You are the assistant.${TIME}`);
      assert.deepEqual(calls, []);
      const lines = block(text, 'calendar')!.split('\n');
      assert.deepEqual(lines.slice(0, 4), ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Ondrel//Ondrel Agent//EN', 'BEGIN:VEVENT']);
      assert.match(lines[4]!, /^UID:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}@ondrel\.app$/);
      assert.deepEqual(lines.slice(5), ['DTSTAMP:20260115T193005Z', `DTSTART:${start}`, `DTEND:${end}`, `SUMMARY:${summary}`, 'END:VEVENT', 'END:VCALENDAR']);
      assert.match(text, /Add to Calendar/);
    });
  }

  test('a long summary is folded into continuation lines that read back as the whole text', async () => {
    const who = 'Ana Reyes and Luis Reyes of Reyes Design LLC and their bookkeeper';
    const { text } = await converse(randomUUID(), `Schedule a meeting with ${who} tomorrow at 9am`, () => assert.fail(), ORGANIZE_TOOLS, `You are the assistant.${TIME}`);
    const lines = block(text, 'calendar')!.split('\n');
    assert.ok(lines.every((l) => l.length <= 75), lines.join('\n'));
    const at = lines.findIndex((l) => l.startsWith('SUMMARY:'));
    assert.ok(lines[at + 1]!.startsWith(' '));
    assert.equal(lines[at] + lines[at + 1]!.slice(1), `SUMMARY:Meeting with ${who}`);
  });

  test('the same request at the same moment gives the same event, another moment another UID', async () => {
    const said = 'Schedule a meeting with Ana Reyes tomorrow at 3pm';
    const one = await converse(randomUUID(), said, () => assert.fail(), ORGANIZE_TOOLS, `You are the assistant.${TIME}`);
    const two = await converse(randomUUID(), said, () => assert.fail(), ORGANIZE_TOOLS, `You are the assistant.${TIME}`);
    const later = await converse(randomUUID(), said, () => assert.fail(), ORGANIZE_TOOLS, `You are the assistant.${TIME.replace('19:30:05.250Z', '19:31:05.250Z')}`);
    assert.equal(one.text, two.text);
    assert.notEqual(block(one.text, 'calendar')!.split('\n')[4], block(later.text, 'calendar')!.split('\n')[4]);
  });
});

describe('the demo model stays bounded', () => {
  test('a tool that keeps answering ends the turn after eight rounds', async () => {
    const c = randomUUID();
    const ids = await addFiles(c, CLIENT);
    const messages: unknown[] = [user('Summarize interest.pdf')];
    for (let i = 0; i < 8; i++) {
      messages.push({ role: 'assistant', content: [{ type: 'toolCall', id: `r${i}`, name: 'read_file_content', arguments: { fileId: ids['interest.pdf'] } }] });
      messages.push({ role: 'toolResult', toolCallId: `r${i}`, toolName: 'read_file_content', content: [{ type: 'text', text: 'x' }], isError: false });
    }
    const events = await ask(c, messages, 'You are the assistant.', ORGANIZE_TOOLS);
    assert.equal(toolCallOf(events), undefined);
    assert.equal(textOf(events), 'I stopped after 8 tool calls for one request. Ask me again, more narrowly.');
  });
});
