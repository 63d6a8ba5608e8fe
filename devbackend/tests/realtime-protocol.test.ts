import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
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

// Every socket a test opened is closed after it, also when it failed half-way.
const opened: WebSocket[] = [];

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
    opened.push(ws);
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
const join = (accessTokenValue: string, ref = '1', isPrivate = true, joinTopic = topic()): Frame => ({
  topic: joinTopic,
  event: 'phx_join',
  payload: {
    config: { broadcast: { ack: false, self: false }, presence: { key: '' }, postgres_changes: [], private: isPrivate },
    access_token: accessTokenValue,
  },
  ref,
});
const lobby = 'realtime:lobby';

describe('realtime channel protocol', () => {
  afterEach(() => {
    for (const ws of opened.splice(0)) ws.terminate();
  });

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

  const strangerToken = async () => {
    const stranger = await otherOrgUser(t, `rt-join-${Math.random().toString(36).slice(2)}@ondrel.test`);
    return accessToken(t, stranger.email, stranger.password);
  };
  for (const isPrivate of [true, false]) {
    for (const [name, tokenOf] of [
      ['the publishable key instead of a user token', async () => t.key],
      ['a forged token', async () => token.slice(0, -4) + 'AAAA'],
      ['no token', async () => ''],
      ["another organisation's user", strangerToken],
    ] as [string, () => Promise<string>][]) {
      test(`a ${isPrivate ? 'private' : 'public'} join of the organisation's topic with ${name} is refused`, async () => {
        const s = await Socket.open(wsUrl());
        s.send(join(await tokenOf(), '1', isPrivate));
        const reply = await s.next((f) => f.event === 'phx_reply');
        assert.equal(reply.payload.status, 'error');
        assert.match(reply.payload.response.reason, /^Unauthorized/);
        const { sent } = await t.control('broadcast', { orgId: t.demo.orgId, payload: {} });
        assert.equal(sent, 0);
        s.ws.close();
      });
    }
  }

  for (const [name, badTopic] of [
    ['an organisation that is not a UUID', 'realtime:org:------------------------------------:job_status'],
    ['another topic of the organisation', `realtime:org:00000000-0000-4000-8000-00000000a001:chat`],
  ] as [string, string][]) {
    test(`a public join of ${name} is refused, and the socket stays open`, async () => {
      const s = await Socket.open(wsUrl());
      s.send(join(token, '1', false, badTopic));
      const reply = await s.next((f) => f.event === 'phx_reply' && f.ref === '1');
      assert.equal(reply.payload.status, 'error');
      assert.match(reply.payload.response.reason, /^Unauthorized/);
      s.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: 'hb' });
      assert.equal((await s.next((f) => f.ref === 'hb')).payload.status, 'ok');
      s.ws.close();
    });
  }

  test("a member's broadcast on the job topic is refused and reaches no one", async () => {
    const a = await Socket.open(wsUrl());
    const b = await Socket.open(wsUrl());
    a.send(join(token, 'a1', false));
    b.send(join(token, 'b1'));
    assert.equal((await a.next((f) => f.ref === 'a1')).payload.status, 'ok');
    assert.equal((await b.next((f) => f.ref === 'b1')).payload.status, 'ok');
    const forged = { type: 'broadcast', event: 'job_status_changed', payload: { file_id: 'f', status: 'failed', error_message: 'Forged' } };
    a.send({ topic: topic(), event: 'broadcast', payload: forged, ref: 'a2' });
    const refused = await a.next((f) => f.ref === 'a2');
    assert.equal(refused.payload.status, 'error');
    assert.match(refused.payload.response.reason, /^Unauthorized: You do not have permissions to write/);
    // Without a ref it is dropped as well; the server's event after it is the first either socket hears.
    a.send({ topic: topic(), event: 'broadcast', payload: forged, ref: null });
    a.send({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: 'a3' });
    await a.next((f) => f.ref === 'a3');
    await t.control('broadcast', { orgId: t.demo.orgId, payload: { file_id: 'f', status: 'completed' } });
    for (const s of [a, b]) {
      const got = await s.next((f) => f.event === 'broadcast');
      assert.deepEqual(got.payload.payload, { file_id: 'f', status: 'completed' });
    }
    a.ws.close();
    b.ws.close();
  });

  test('a public channel keeps its members through a token refresh', async () => {
    const s = await Socket.open(wsUrl());
    s.send(join(token, 'p1', false, lobby));
    assert.equal((await s.next((f) => f.ref === 'p1')).payload.status, 'ok');
    s.send({ topic: lobby, event: 'access_token', payload: { access_token: await accessToken(t) }, ref: 'p2' });
    await t.control('broadcast', { topic: lobby, event: 'note', payload: { n: 1 } });
    const got = await s.next((f) => f.event === 'broadcast');
    assert.deepEqual(got.payload.payload, { n: 1 });
    assert.deepEqual(s.pending().filter((f) => f.event === 'phx_close'), []);
    s.ws.close();
  });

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

  test('a client broadcast on a public topic reaches the other members but not the sender', async () => {
    const a = await Socket.open(wsUrl());
    const b = await Socket.open(wsUrl());
    a.send(join(token, 'a1', false, lobby));
    b.send(join(t.key, 'b1', false, lobby));
    assert.equal((await a.next((f) => f.ref === 'a1')).payload.status, 'ok');
    assert.equal((await b.next((f) => f.ref === 'b1')).payload.status, 'ok');
    a.send({ topic: lobby, event: 'broadcast', payload: { type: 'broadcast', event: 'note', payload: { x: 1 } }, ref: null });
    const got = await b.next((f) => f.event === 'broadcast');
    assert.deepEqual(got.payload.payload, { x: 1 });
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(a.pending().filter((f) => f.event === 'broadcast'), []);
    a.ws.close();
    b.ws.close();
  });
});
