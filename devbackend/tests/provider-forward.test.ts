import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { accessToken, startBackendWith, type TestBackend } from './helpers.js';

// A local fake of the provider's streaming Messages API: it records each call and answers with the
// stream queued for it, written in pieces that split lines and characters.
interface Call {
  path: string;
  headers: IncomingMessage['headers'];
  body: any;
}
const calls: Call[] = [];
const answers: Array<{ status?: number; json?: unknown; sse?: Array<string | Buffer> }> = [];
let fake: Server;
let t: TestBackend;
let token: string;

const sse = (event: string, data: unknown) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;

before(async () => {
  fake = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      calls.push({ path: req.url ?? '', headers: req.headers, body: JSON.parse(Buffer.concat(chunks).toString('utf8')) });
      const answer = answers.shift() ?? { status: 500, json: { error: { type: 'api_error', message: 'nothing queued' } } };
      if (answer.status !== undefined) {
        res.writeHead(answer.status, { 'content-type': 'application/json' });
        res.end(JSON.stringify(answer.json));
        return;
      }
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      for (const piece of answer.sse ?? []) {
        res.write(piece);
        await new Promise((r) => setTimeout(r, 2));
      }
      res.end();
    });
  });
  await new Promise<void>((r) => fake.listen(0, '127.0.0.1', () => r()));
  const port = (fake.address() as AddressInfo).port;
  t = await startBackendWith([], { DEVBACKEND_MODEL_URL: `http://127.0.0.1:${port}`, DEVBACKEND_MODEL_KEY: 'sk-test-key' });
  token = await accessToken(t);
});
after(async () => {
  await t.stop();
  await new Promise((r) => fake.close(r));
});

async function ask(context: Record<string, unknown>, options: Record<string, unknown> = { transport: 'auto' }) {
  const res = await fetch(`${t.url}/functions/v1/llm-proxy/api/stream?orgId=${t.demo.orgId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      model: { id: 'claude-sonnet-4-6', provider: 'anthropic', api: 'anthropic-messages' },
      context: { conversationId: randomUUID(), agentPromptId: randomUUID(), orgId: t.demo.orgId, ...context },
      options,
    }),
  });
  const text = await res.text();
  return { status: res.status, text, events: text.split('\n').filter((l) => l.startsWith('data: ')).map((l) => JSON.parse(l.slice(6))) };
}

describe('the proxy forwards to a real Messages API when one is configured', () => {
  test('the request is translated and the stream comes back as proxy events', async () => {
    const stream = [
      sse('message_start', { type: 'message_start', message: { id: 'm1', usage: { input_tokens: 42, output_tokens: 1 } } }),
      sse('content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'thinking', thinking: '' } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'thinking_delta', thinking: 'Hmm.' } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'signature_delta', signature: 'sig1' } }),
      sse('content_block_stop', { type: 'content_block_stop', index: 0 }),
      sse('ping', { type: 'ping' }),
      sse('content_block_start', { type: 'content_block_start', index: 1, content_block: { type: 'text', text: '' } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 1, delta: { type: 'text_delta', text: '你好, ' } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 1, delta: { type: 'text_delta', text: 'let me look.' } }),
      sse('content_block_stop', { type: 'content_block_stop', index: 1 }),
      sse('content_block_start', { type: 'content_block_start', index: 2, content_block: { type: 'tool_use', id: 'toolu_9', name: 'search_files', input: {} } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 2, delta: { type: 'input_json_delta', partial_json: '{"que' } }),
      sse('content_block_delta', { type: 'content_block_delta', index: 2, delta: { type: 'input_json_delta', partial_json: 'ry":"w2"}' } }),
      sse('content_block_stop', { type: 'content_block_stop', index: 2 }),
      sse('message_delta', { type: 'message_delta', delta: { stop_reason: 'tool_use' }, usage: { output_tokens: 17 } }),
      sse('message_stop', { type: 'message_stop' }),
    ].join('');
    // Pieces of 7 bytes split lines and the multi-byte characters alike.
    const bytes = Buffer.from(stream, 'utf8');
    const pieces: Buffer[] = [];
    for (let i = 0; i < bytes.length; i += 7) pieces.push(bytes.subarray(i, i + 7));
    answers.push({ sse: pieces });

    const { status, events } = await ask({
      systemPrompt: 'You are the assistant.',
      messages: [
        { role: 'user', content: 'find my W-2', timestamp: 1 },
        { role: 'assistant', content: [{ type: 'text', text: 'Searching.' }, { type: 'toolCall', id: 'toolu_1', name: 'search_files', arguments: { query: 'w2' } }] },
        { role: 'toolResult', toolCallId: 'toolu_1', toolName: 'search_files', content: [{ type: 'text', text: 'no match' }], isError: false },
        { role: 'user', content: [{ type: 'text', text: 'try again' }], timestamp: 4 },
      ],
      tools: [{ name: 'search_files', label: 'Search files', description: 'Search the files.', parameters: { type: 'object', properties: { query: { type: 'string' } } } }],
    });
    assert.equal(status, 200);
    assert.deepEqual(events.slice(0, -1), [
      { type: 'start' },
      { type: 'thinking_start', contentIndex: 0 },
      { type: 'thinking_delta', contentIndex: 0, delta: 'Hmm.' },
      { type: 'thinking_end', contentIndex: 0, contentSignature: 'sig1' },
      { type: 'text_start', contentIndex: 1 },
      { type: 'text_delta', contentIndex: 1, delta: '你好, ' },
      { type: 'text_delta', contentIndex: 1, delta: 'let me look.' },
      { type: 'text_end', contentIndex: 1 },
      { type: 'toolcall_start', contentIndex: 2, id: 'toolu_9', toolName: 'search_files' },
      { type: 'toolcall_delta', contentIndex: 2, delta: '{"que' },
      { type: 'toolcall_delta', contentIndex: 2, delta: 'ry":"w2"}' },
      { type: 'toolcall_end', contentIndex: 2 },
    ]);
    const done = events.at(-1);
    assert.equal(done.type, 'done');
    assert.equal(done.reason, 'toolUse');
    assert.equal(done.usage.input, 42);
    assert.equal(done.usage.output, 17);
    assert.equal(done.usage.totalTokens, 59);

    const call = calls.at(-1)!;
    assert.equal(call.path, '/v1/messages');
    assert.equal(call.headers['x-api-key'], 'sk-test-key');
    assert.equal(call.headers['anthropic-version'], '2023-06-01');
    assert.equal(call.headers.authorization, undefined, "the user's token stays with the stand-in");
    assert.deepEqual(call.body, {
      model: 'claude-sonnet-4-6',
      max_tokens: 8192,
      messages: [
        { role: 'user', content: [{ type: 'text', text: 'find my W-2' }] },
        {
          role: 'assistant',
          content: [
            { type: 'text', text: 'Searching.' },
            { type: 'tool_use', id: 'toolu_1', name: 'search_files', input: { query: 'w2' } },
          ],
        },
        {
          role: 'user',
          content: [
            { type: 'tool_result', tool_use_id: 'toolu_1', content: 'no match', is_error: false },
            { type: 'text', text: 'try again' },
          ],
        },
      ],
      stream: true,
      system: 'You are the assistant.',
      tools: [{ name: 'search_files', description: 'Search the files.', input_schema: { type: 'object', properties: { query: { type: 'string' } } } }],
    });
  });

  test("the provider's refusals and broken streams end the call plainly", async () => {
    answers.push({ status: 401, json: { type: 'error', error: { type: 'authentication_error', message: 'invalid x-api-key' } } });
    const refused = await ask({ systemPrompt: 's', messages: [{ role: 'user', content: 'hi' }] }, { maxTokens: 500 });
    assert.equal(refused.status, 502);
    assert.deepEqual(JSON.parse(refused.text), {
      error: { message: 'The model provider answered 401 Unauthorized: invalid x-api-key', code: 'MODEL_PROVIDER_ERROR' },
    });
    assert.equal(calls.at(-1)!.body.max_tokens, 500);

    answers.push({
      sse: [
        sse('message_start', { type: 'message_start', message: { usage: { input_tokens: 3 } } }),
        sse('error', { type: 'error', error: { type: 'overloaded_error', message: 'Overloaded' } }),
      ],
    });
    const overloaded = await ask({ systemPrompt: 's', messages: [{ role: 'user', content: 'hi' }] });
    assert.deepEqual(overloaded.events.map((e) => e.type), ['start', 'error']);
    assert.equal(overloaded.events[1].errorMessage, 'Model provider error: Overloaded');

    answers.push({ sse: [sse('message_start', { type: 'message_start', message: { usage: {} } })] });
    const cut = await ask({ systemPrompt: 's', messages: [{ role: 'user', content: 'hi' }] });
    assert.deepEqual(cut.events.map((e) => e.type), ['start', 'error']);
    assert.equal(cut.events[1].errorMessage, 'The model provider ended its stream early');
  });
});
