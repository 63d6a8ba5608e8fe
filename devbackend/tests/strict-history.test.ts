import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { historyProblems, toolProblems } from '../src/functions/history-check.js';
import { accessToken, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let token: string;

before(async () => {
  t = await startTestBackend([], { DEVBACKEND_MODEL_STRICT: '1' });
  token = await accessToken(t);
});
after(() => t.stop());

const user = (text = 'Read it') => ({ role: 'user', content: [{ type: 'text', text }], timestamp: 1 });
const assistant = (...content: unknown[]) => ({ role: 'assistant', content, stopReason: 'toolUse', timestamp: 2 });
const call = (id: string, name = 'read_file_content') => ({ type: 'toolCall', id, name, arguments: {} });
const result = (id: string, text = 'ok') => ({ role: 'toolResult', toolCallId: id, toolName: 'read_file_content', content: [{ type: 'text', text }], isError: false, timestamp: 3 });

function send(conversationId: string, messages: unknown[]) {
  return fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model: { id: 'claude-sonnet-4-6', provider: 'anthropic', api: 'anthropic-messages' },
      context: {
        systemPrompt: 'sys',
        messages,
        tools: [{ name: 'read_file_content', label: 'Read file content', description: 'Reads a file.', parameters: { type: 'object', properties: {} } }],
        conversationId,
        agentPromptId: randomUUID(),
        orgId: t.demo.orgId,
      },
      options: { transport: 'auto' },
    }),
  });
}

describe('the history rules of strict mode', () => {
  const cases: { name: string; messages: unknown[]; problems: string[] }[] = [
    { name: 'a finished tool turn', messages: [user(), assistant(call('a'), call('b')), result('b'), result('a'), assistant({ type: 'text', text: 'Done' })], problems: [] },
    { name: 'a plain text history', messages: [user('hi'), { role: 'assistant', content: [{ type: 'text', text: 'Hello' }] }, { role: 'user', content: 'more' }], problems: [] },
    {
      name: 'an empty assistant message after a failure',
      messages: [user(), { role: 'assistant', content: [{ type: 'text', text: '' }], stopReason: 'error' }, user('again')],
      problems: ['messages[1]: assistant message has no content'],
    },
    { name: 'an assistant message without blocks', messages: [user(), assistant(), user()], problems: ['messages[1]: assistant message has no content'] },
    {
      name: 'a tool call that an abort left unanswered',
      messages: [user(), assistant({ type: 'text', text: 'Reading' }, call('a'), call('b', 'grep_file_content')), result('a'), user('go on')],
      problems: ['messages[2]: tool call b (grep_file_content) has no result right after its message'],
    },
    {
      name: 'a result after a user message in between',
      messages: [user(), assistant(call('a')), user('wait'), result('a')],
      problems: ['messages[1]: tool call a (read_file_content) has no result right after its message', 'messages[3]: tool result a answers no tool call of the message before it'],
    },
    { name: 'a call still open at the end', messages: [user(), assistant(call('a'))], problems: ['messages[1]: tool call a (read_file_content) has no result right after its message'] },
    { name: 'a stray result', messages: [user(), result('x')], problems: ['messages[1]: tool result x answers no tool call of the message before it'] },
    { name: 'a result given twice', messages: [user(), assistant(call('a')), result('a'), result('a')], problems: ['messages[3]: tool call a is answered twice'] },
    { name: 'a history that starts with the assistant', messages: [{ role: 'assistant', content: [{ type: 'text', text: 'Hi' }] }, user()], problems: ['messages[0]: the history starts with a assistant message, not a user message'] },
    { name: 'an unknown role', messages: [user(), { role: 'system', content: 'x' }], problems: ['messages[1]: unknown role "system"'] },
    { name: 'no messages', messages: [], problems: ['messages is empty'] },
    {
      name: 'one tool call id in two turns',
      messages: [user(), assistant(call('toolu_1')), result('toolu_1'), assistant(call('toolu_1')), result('toolu_1'), user('go on')],
      problems: ['messages[3]: tool call id "toolu_1" is used by an earlier message'],
    },
    {
      name: 'one tool call id twice in a message',
      messages: [user(), assistant(call('a'), call('a')), result('a')],
      problems: ['messages[1]: tool call id "a" is empty or repeated'],
    },
    {
      name: 'a tool call id with characters the providers refuse',
      messages: [user(), assistant(call('call 1/a')), result('call 1/a')],
      problems: ['messages[1]: tool call id "call 1/a" has characters other than letters, digits, _ and -'],
    },
    {
      name: 'the ids the page gives its own calls',
      messages: [user(), assistant(call('3f2b8c1e-9d4a-4e6b-8a7c-1b2c3d4e5f60')), result('3f2b8c1e-9d4a-4e6b-8a7c-1b2c3d4e5f60'), assistant(call('toolu_01AbC_x-9')), result('toolu_01AbC_x-9')],
      problems: [],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      assert.deepEqual(historyProblems(c.messages), c.problems);
    });
  }
});

describe('the tool rules of strict mode', () => {
  const tool = (name: unknown, parameters: unknown = { type: 'object', properties: {} }, description: unknown = 'Reads.') => ({ name, label: 'L', description, parameters });
  const withCall = [user(), assistant(call('a')), result('a')];
  const cases: { name: string; tools: unknown; messages: unknown[]; problems: string[] }[] = [
    { name: 'the tools of a chat request', tools: [tool('read_file_content'), tool('edit_pdf', { type: 'object', properties: { operations: { type: 'array', items: { anyOf: [] } } }, required: ['operations'] })], messages: withCall, problems: [] },
    { name: 'no tools for a plain history', tools: undefined, messages: [user()], problems: [] },
    { name: 'no tools for a history with tool calls', tools: [], messages: withCall, problems: ['tools: the history holds tool calls but the request gives no tools'] },
    { name: 'a tool list that is not a list', tools: { read: {} }, messages: [user()], problems: ['tools is not a list'] },
    {
      name: 'names the providers refuse',
      tools: [tool('read file'), tool(''), tool('x'.repeat(65)), tool(7)],
      messages: [user()],
      problems: [
        'tools[0]: name "read file" is not 1 to 64 letters, digits, _ or -',
        'tools[1]: name "" is not 1 to 64 letters, digits, _ or -',
        `tools[2]: name "${'x'.repeat(65)}" is not 1 to 64 letters, digits, _ or -`,
        'tools[3]: name 7 is not 1 to 64 letters, digits, _ or -',
      ],
    },
    { name: 'one name twice', tools: [tool('search_files'), tool('search_files')], messages: [user()], problems: ['tools[1]: name search_files is given twice'] },
    {
      name: 'schemas that are not objects, and no description',
      tools: [tool('a', { type: 'array' }), tool('b', null), tool('c', undefined, 42)],
      messages: [user()],
      problems: ['tools[0]: a has no object schema for its arguments', 'tools[1]: b has no object schema for its arguments', 'tools[2]: c has no description'],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      assert.deepEqual(toolProblems(c.tools, c.messages), c.problems);
    });
  }
});

describe('the model proxy in strict mode', () => {
  test('refuses a history a provider would refuse, and keeps the script for the next request', async () => {
    const c = randomUUID();
    await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'Answered' }] });
    const refused = await send(c, [user(), assistant(call('a')), user('go on')]);
    assert.equal(refused.status, 400);
    assert.deepEqual(await refused.json(), {
      error: {
        message: 'Model history refused in strict mode: messages[1]: tool call a (read_file_content) has no result right after its message',
        code: 'INVALID_HISTORY',
      },
    });
    const listed = (await t.control('model/refused')).filter((r: { conversationId: string }) => r.conversationId === c);
    assert.equal(listed.length, 1);

    const accepted = await send(c, [user(), assistant(call('a')), result('a', 'Operation aborted'), user('go on')]);
    assert.equal(accepted.status, 200);
    assert.match(await accepted.text(), /"delta":"Answered"/);
  });

  test('can be switched off and on through the control API', async () => {
    const c = randomUUID();
    await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'Tolerated' }] });
    assert.deepEqual(await t.control('model/strict', { strict: false }), { strict: false });
    try {
      const res = await send(c, [user(), { role: 'assistant', content: [] }, user()]);
      assert.equal(res.status, 200);
      assert.match(await res.text(), /Tolerated/);
    } finally {
      assert.deepEqual(await t.control('model/strict', { strict: true }), { strict: true });
    }
    assert.equal((await send(c, [user(), { role: 'assistant', content: [] }, user()])).status, 400);
    await assert.rejects(t.control('model/strict', { strict: 'yes' }), /strict must be true or false/);
  });

  test('holds one conversation to the rules while the backend as a whole is tolerant', async () => {
    const held = randomUUID();
    const free = randomUUID();
    await t.control('model/strict', { strict: false });
    try {
      await t.control('model/strict', { strict: true, conversationId: held });
      await t.control('model/scripts', { conversationId: free, scripts: [{ text: 'Free' }] });
      const bad = [user(), { role: 'assistant', content: [] }, user()];
      assert.equal((await send(held, bad)).status, 400);
      const res = await send(free, bad);
      assert.equal(res.status, 200);
      await res.text();
      await t.control('model/strict', { strict: false, conversationId: held });
      await t.control('model/scripts', { conversationId: held, scripts: [{ text: 'Released' }] });
      const released = await send(held, bad);
      assert.equal(released.status, 200);
      await released.text();
      await assert.rejects(t.control('model/strict', { strict: true, conversationId: 'nope' }), /conversationId must be a UUID/);
    } finally {
      await t.control('model/strict', { strict: true });
    }
  });
});
