import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { accessToken, otherOrgUser, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let token: string;

before(async () => {
  t = await startTestBackend();
  token = await accessToken(t);
});
after(() => t.stop());

function streamRequest(conversationId: string, orgId = t.demo.orgId, init: RequestInit = {}) {
  return fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${encodeURIComponent(orgId)}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model: { id: 'claude-sonnet-4-6', provider: 'anthropic', api: 'anthropic-messages' },
      context: { systemPrompt: 'sys', messages: [{ role: 'user', content: 'hi' }], conversationId, agentPromptId: randomUUID(), orgId },
      options: { transport: 'auto' },
    }),
    ...init,
  });
}

async function events(res: Response): Promise<any[]> {
  const text = await res.text();
  return text
    .split('\n')
    .filter((l) => l.startsWith('data: '))
    .map((l) => JSON.parse(l.slice(6)));
}

describe('scripted model proxy', () => {
  test('a text turn streams start, text events and done', async () => {
    const c = randomUUID();
    await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'Hello there' }] });
    const res = await streamRequest(c);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'text/event-stream');
    const ev = await events(res);
    assert.deepEqual(ev.map((e) => e.type), ['start', 'text_start', 'text_delta', 'text_end', 'done']);
    assert.equal(ev[2].delta, 'Hello there');
    assert.equal(ev[4].reason, 'stop');
    assert.equal(ev[4].usage.totalTokens, 15);
  });

  test('a tool turn, then the recorded request holds the body as sent', async () => {
    const c = randomUUID();
    await t.control('model/scripts', {
      conversationId: c,
      scripts: [{ toolCalls: [{ id: 't1', name: 'read_file_content', arguments: { fileId: 'F1', offset: '2' } }] }],
    });
    const ev = await events(await streamRequest(c));
    assert.deepEqual(ev.map((e) => e.type), ['start', 'toolcall_start', 'toolcall_delta', 'toolcall_end', 'done']);
    assert.deepEqual(ev[1], { type: 'toolcall_start', contentIndex: 0, id: 't1', toolName: 'read_file_content' });
    assert.deepEqual(JSON.parse(ev[2].delta), { fileId: 'F1', offset: '2' });
    assert.equal(ev[4].reason, 'toolUse');
    const recorded = (await t.control('model/requests')).filter((r: { conversationId: string }) => r.conversationId === c);
    assert.equal(recorded.length, 1);
    assert.equal(recorded[0].orgId, t.demo.orgId);
    assert.equal(recorded[0].body.model.id, 'claude-sonnet-4-6');
    assert.equal(recorded[0].headers.authorization, `Bearer ${token}`);
  });

  test('scripts are taken in order; without one the answer is an error event, flagged', async () => {
    const c = randomUUID();
    await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'one' }, { text: 'two' }] });
    assert.equal((await events(await streamRequest(c)))[2].delta, 'one');
    assert.equal((await events(await streamRequest(c)))[2].delta, 'two');
    const ev = await events(await streamRequest(c));
    assert.equal(ev.at(-1).type, 'error');
    assert.match(ev.at(-1).errorMessage, /No scripted model response queued/);
    const unexpected = await t.control('model/unexpected');
    assert.ok(unexpected.some((r: { conversationId: string }) => r.conversationId === c));
  });

  test('in test mode the demo model answers only while a test asks for it, and scripts still come first', async () => {
    const c = randomUUID();
    assert.equal((await fetch(`${t.url}/__control/model/demo`, { method: 'POST', body: '{"demo":"yes"}' })).status, 400);
    assert.deepEqual(await t.control('model/demo', { demo: true }), { demo: true });
    try {
      await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'scripted' }] });
      assert.equal((await events(await streamRequest(c)))[2].delta, 'scripted');
      const demo = await events(await streamRequest(c));
      assert.equal(demo.at(-1).type, 'done');
      assert.match(demo.filter((e) => e.type === 'text_delta').map((e) => e.delta).join(''), /^I am the demo model/);
      const answered = (await t.control('model/requests')).filter((r: { conversationId: string }) => r.conversationId === c).map((r: { answered: string }) => r.answered);
      assert.deepEqual(answered, ['script', 'demo']);
    } finally {
      await t.control('model/demo', { demo: false });
    }
    assert.equal((await events(await streamRequest(c))).at(-1).type, 'error');
  });

  test('an HTTP failure with its error object, and an error event', async () => {
    const c = randomUUID();
    await t.control('model/scripts', {
      conversationId: c,
      scripts: [
        { status: 500, body: { error: { message: 'x', code: 'AGENT_PROMPT_CONCURRENT' } } },
        { text: 'partial', errorMessage: 'Upstream overloaded' },
      ],
    });
    const failed = await streamRequest(c);
    assert.equal(failed.status, 500);
    assert.deepEqual(await failed.json(), { error: { message: 'x', code: 'AGENT_PROMPT_CONCURRENT' } });
    const ev = await events(await streamRequest(c));
    assert.deepEqual(ev.at(-1), {
      type: 'error',
      reason: 'error',
      errorMessage: 'Upstream overloaded',
      usage: ev.at(-1).usage,
    });
  });

  test('raw chunks are written as given, split inside a line and inside a character', async () => {
    const c = randomUUID();
    const line = `data: ${JSON.stringify({ type: 'text_delta', contentIndex: 0, delta: 'é' })}\n\n`;
    const cut = line.indexOf('é');
    await t.control('model/scripts', { conversationId: c, scripts: [{ chunks: [line.slice(0, 10), line.slice(10, cut), line.slice(cut)] }] });
    const ev = await events(await streamRequest(c));
    assert.deepEqual(ev, [{ type: 'text_delta', contentIndex: 0, delta: 'é' }]);
  });

  test('a hanging stream stays open until the client aborts', async () => {
    const c = randomUUID();
    await t.control('model/scripts', { conversationId: c, scripts: [{ text: 'thinking', omitFinal: true, hang: true }] });
    const abort = new AbortController();
    const res = await streamRequest(c, t.demo.orgId, { signal: abort.signal });
    const reader = res.body!.getReader();
    const first = await reader.read();
    assert.match(Buffer.from(first.value!).toString(), /"type":"start"/);
    const pending = reader.read();
    const timer = new Promise((r) => setTimeout(() => r('still open'), 300));
    assert.equal(await Promise.race([pending.then(() => 'ended'), timer]), 'still open');
    abort.abort();
    await assert.rejects(pending);
  });

  test('no token, a bad token, or an organisation the user is not in', async () => {
    const c = randomUUID();
    const none = await fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, { method: 'POST', body: '{}' });
    assert.equal(none.status, 401);
    const bad = await fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, {
      method: 'POST',
      headers: { Authorization: 'Bearer nope' },
      body: '{}',
    });
    assert.equal(bad.status, 401);
    assert.equal(((await bad.json()) as { error: { code: string } }).error.code, 'PGRST301');
    const stranger = await otherOrgUser(t, 'proxy-stranger@ondrel.test');
    const foreign = await streamRequest(c, stranger.orgId);
    assert.equal(foreign.status, 403);
    assert.equal(((await foreign.json()) as { error: { code: string } }).error.code, 'FORBIDDEN');
  });
});

describe('tax year comparison report', () => {
  test('compares the classified files of two folders', async () => {
    const db = (body: unknown) =>
      fetch(`${t.url}/rest/v1/files`, {
        method: 'POST',
        headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
    const [w2a, w2b, f1099] = [randomUUID(), randomUUID(), randomUUID()];
    const org = t.demo.orgId;
    assert.equal((await db([
      { id: w2a, org_id: org, source_path: '/c/2024/W-2 Acme.pdf', original_filename: 'W-2 Acme.pdf', classification: 'form_w2' },
      { id: f1099, org_id: org, source_path: '/c/2024/1099-INT First Bank.pdf', original_filename: '1099-INT First Bank.pdf', classification: 'form_1099' },
      { id: w2b, org_id: org, source_path: '/c/2025/W-2 Acme.pdf', original_filename: 'W-2 Acme.pdf', classification: 'form_w2' },
    ])).status, 201);
    const call = (body: unknown, auth = `Bearer ${token}`) =>
      fetch(`${t.url}/functions/v1/generate-tdr-report?orgId=${org}`, {
        method: 'POST',
        headers: { Authorization: auth, 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
    const res = await call({
      priorYearFolderPath: '/c/2024',
      currentYearFolderPath: '/c/2025',
      priorFileIds: [w2a, f1099],
      currentFileIds: [w2b],
      locale: 'en',
    });
    assert.equal(res.status, 200);
    const report = (await res.json()) as any;
    assert.equal(report.priorYearLabel, 2024);
    assert.equal(report.currentYearLabel, 2025);
    // Documents are told apart by form and issuer; classified files without extracted data are warned of.
    assert.deepEqual(report.documentChanges, { removed: ['1099_int — First Bank'], added: [], continued: ['w_2 — Acme'], issuerChanged: [] });
    assert.equal(report.inventories.prior.totalFiles, 2);
    assert.deepEqual(report.warnings.map((w: { type: string }) => w.type), ['missing_sidecar', 'missing_sidecar', 'missing_sidecar']);
    assert.equal((await call({ priorYearFolderPath: '', currentYearFolderPath: '/c', priorFileIds: [], currentFileIds: [] })).status, 400);
    assert.equal((await call({}, 'Bearer nope')).status, 401);
  });
});
