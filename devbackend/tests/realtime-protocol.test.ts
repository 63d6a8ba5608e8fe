import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { WebSocket } from 'ws';
import { accessToken, otherOrgUser, startTestBackend, type TestBackend } from './helpers.js';

// The channel protocol frame by frame, as the realtime client speaks it (JSON frames, version 1.0.0).

let t: TestBackend;
let token: string;

before(async () => {
  t = await startTestBackend();
  token = await accessToken(t);
});
after(() => t.stop());

interface Frame {
  topic: string;
  event: string;
  payload: any;
  ref: string | null;
}

class Socket {
  private readonly frames: Frame[] = [];
  private waiters: (() => void)[] = [];
  constructor(readonly ws: WebSocket) {
    ws.on('message', (d) => {
      this.frames.push(JSON.parse(d.toString()));
      this.waiters.splice(0).forEach((w) => w());
    });
  }
  static open(url: string): Promise<Socket> {
    const ws = new WebSocket(url);
    return new Promise((resolve, reject) => {
      ws.once('open', () => resolve(new Socket(ws)));
      ws.once('error', reject);
    });
  }
  send(f: Frame): void {
    this.ws.send(JSON.stringify({ ...f, join_ref: f.ref }));
  }
  async next(match: (f: Frame) => boolean, timeoutMs = 3000): Promise<Frame> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const i = this.frames.findIndex(match);
      if (i >= 0) return this.frames.splice(i, 1)[0];
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no matching frame');
      await new Promise<void>((r) => {
        this.waiters.push(r);
        setTimeout(r, left);
      });
    }
  }
  pending(): Frame[] {
    return [...this.frames];
  }
}

const wsUrl = () => `${t.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${encodeURIComponent(t.key)}&vsn=1.0.0`;
const topic = () => `realtime:org:${t.demo.orgId}:job_status`;
const join = (accessTokenValue: string, ref = '1'): Frame => ({
  topic: topic(),
  event: 'phx_join',
  payload: {
    config: { broadcast: { ack: false, self: false }, presence: { key: '' }, postgres_changes: [], private: true },
    access_token: accessTokenValue,
  },
  ref,
});

describe('realtime channel protocol', () => {
  test('a wrong key gets no socket', async () => {
    await assert.rejects(Socket.open(`${t.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=wrong&vsn=1.0.0`));
  });

  test('heartbeat, join, broadcast, leave', async () => {
    const s = await Socket.open(wsUrl());
    s.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '9' });
    const hb = await s.next((f) => f.ref === '9');
    assert.deepEqual(hb.payload, { status: 'ok', response: {} });

    s.send(join(token));
    const joined = await s.next((f) => f.event === 'phx_reply' && f.ref === '1');
    assert.deepEqual(joined.payload, { status: 'ok', response: { postgres_changes: [] } });

    await t.control('broadcast', { orgId: t.demo.orgId, payload: { file_id: 'f', status: 'running' } });
    const b = await s.next((f) => f.event === 'broadcast');
    assert.equal(b.topic, topic());
    assert.deepEqual(b.payload, { type: 'broadcast', event: 'job_status_changed', payload: { file_id: 'f', status: 'running' } });

    s.send({ topic: topic(), event: 'phx_leave', payload: {}, ref: '2' });
    assert.equal((await s.next((f) => f.ref === '2' && f.event === 'phx_reply')).payload.status, 'ok');
    const { sent } = await t.control('broadcast', { orgId: t.demo.orgId, payload: {} });
    assert.equal(sent, 0);
    s.ws.close();
  });

  for (const [name, tokenOf] of [
    ['the publishable key instead of a user token', () => t.key],
    ['a forged token', () => token.slice(0, -4) + 'AAAA'],
    ['no token', () => ''],
  ] as [string, () => string][]) {
    test(`a private join with ${name} is refused`, async () => {
      const s = await Socket.open(wsUrl());
      s.send(join(tokenOf()));
      const reply = await s.next((f) => f.event === 'phx_reply');
      assert.equal(reply.payload.status, 'error');
      assert.match(reply.payload.response.reason, /Unauthorized/);
      const { sent } = await t.control('broadcast', { orgId: t.demo.orgId, payload: {} });
      assert.equal(sent, 0);
      s.ws.close();
    });
  }

  test("a new access token of another organisation's user ends the membership", async () => {
    const s = await Socket.open(wsUrl());
    s.send(join(token));
    assert.equal((await s.next((f) => f.event === 'phx_reply')).payload.status, 'ok');
    const stranger = await otherOrgUser(t, 'rt-token@ondrel.test');
    const strangerToken = await accessToken(t, stranger.email, stranger.password);
    s.send({ topic: topic(), event: 'access_token', payload: { access_token: strangerToken }, ref: '3' });
    const closed = await s.next((f) => f.event === 'phx_close');
    assert.equal(closed.topic, topic());
    const { sent } = await t.control('broadcast', { orgId: t.demo.orgId, payload: {} });
    assert.equal(sent, 0);
    s.ws.close();
  });

  test('protocol 2.0.0 speaks in array frames', async () => {
    const url = wsUrl().replace('vsn=1.0.0', 'vsn=2.0.0');
    const ws = new WebSocket(url);
    const got: unknown[][] = [];
    ws.on('message', (d) => got.push(JSON.parse(d.toString())));
    await new Promise((r) => ws.once('open', r));
    const j = join(token, '5');
    ws.send(JSON.stringify(['5', '5', j.topic, 'phx_join', j.payload]));
    for (let i = 0; i < 150 && got.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(got[0], ['5', '5', topic(), 'phx_reply', { status: 'ok', response: { postgres_changes: [] } }]);
    await t.control('broadcast', { orgId: t.demo.orgId, payload: { n: 2 } });
    for (let i = 0; i < 150 && got.length < 2; i++) await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(got[1], ['5', null, topic(), 'broadcast', { type: 'broadcast', event: 'job_status_changed', payload: { n: 2 } }]);
    ws.close();
  });

  test('a client broadcast reaches the other members but not the sender', async () => {
    const a = await Socket.open(wsUrl());
    const b = await Socket.open(wsUrl());
    a.send(join(token, 'a1'));
    b.send(join(token, 'b1'));
    await a.next((f) => f.ref === 'a1');
    await b.next((f) => f.ref === 'b1');
    a.send({ topic: topic(), event: 'broadcast', payload: { type: 'broadcast', event: 'job_status_changed', payload: { x: 1 } }, ref: null });
    const got = await b.next((f) => f.event === 'broadcast');
    assert.deepEqual(got.payload.payload, { x: 1 });
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(a.pending().filter((f) => f.event === 'broadcast'), []);
    a.ws.close();
    b.ws.close();
  });
});
