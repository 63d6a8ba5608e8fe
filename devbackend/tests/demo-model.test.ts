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

async function ask(conversationId: string, messages: unknown[], systemPrompt = 'You are the assistant.'): Promise<any[]> {
  const res = await fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model: { id: 'claude-sonnet-4-6', provider: 'anthropic', api: 'anthropic-messages' },
      context: { systemPrompt, messages, tools: TOOLS, conversationId, agentPromptId: randomUUID(), orgId: t.demo.orgId },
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
    assert.match(listed, /This conversation holds 2 files:\n- W2-2024\.pdf \(form w2\)\n- notes\.txt \(not classified yet, still being processed\)/);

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
      content: [{ type: 'text', text: '{"mode":"browse","items":[{"path":"W2-2024.pdf"}]}' }],
      isError: false,
      timestamp: 3,
    };
    const summary = textOf(await ask(c, [user('What is in my documents?'), { role: 'assistant', content: [] }, result]));
    assert.match(summary, /^Here is what search_files found:\n\n {4}\{"mode":"browse","items":\[\{"path":"W2-2024\.pdf"\}\]\}/);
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
