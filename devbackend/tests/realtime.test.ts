import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, afterEach, before, describe, test } from 'node:test';
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { otherOrgUser, signedIn, startTestBackend, waitFor, type TestBackend } from './helpers.js';

let t: TestBackend;
let db: SupabaseClient;
let org: string;

before(async () => {
  t = await startTestBackend();
  db = await signedIn(t);
  org = t.demo.orgId;
});
after(async () => {
  await db.removeAllChannels();
  await t.stop();
});

function subscribe(
  c: SupabaseClient,
  orgId: string,
  onEvent: (p: Record<string, unknown>) => void,
  config: { private?: boolean; broadcast?: { ack?: boolean; self?: boolean } } = { private: true },
) {
  return new Promise<{ channel: RealtimeChannel; status: string; error?: Error }>((resolve) => {
    const channel = c
      .channel(`org:${orgId}:job_status`, { config })
      .on('broadcast', { event: 'job_status_changed' }, (msg) => onEvent(msg.payload as Record<string, unknown>));
    channel.subscribe((status, error) => {
      if (status !== 'SUBSCRIBED' && status !== 'CHANNEL_ERROR' && status !== 'TIMED_OUT') return;
      resolve({ channel, status, error });
    });
  });
}

// Clients a test signs in beyond the shared one; their channels are removed after it, also when it failed.
const extra: SupabaseClient[] = [];
async function another(email?: string, password?: string): Promise<SupabaseClient> {
  const c = email ? await signedIn(t, email, password) : await signedIn(t);
  extra.push(c);
  return c;
}

describe('job status channel', () => {
  afterEach(async () => {
    for (const c of extra.splice(0)) await c.removeAllChannels();
  });

  test('a member joins the private channel and receives broadcasts', async () => {
    const seen: Record<string, unknown>[] = [];
    const sub = await subscribe(db, org, (p) => seen.push(p));
    assert.equal(sub.status, 'SUBSCRIBED');
    const payload = {
      file_id: randomUUID(),
      pipeline_job_id: randomUUID(),
      kind: 'parse',
      status: 'completed',
      error_message: null,
      completed_at: '2026-01-01T00:00:00Z',
    };
    const { sent } = await t.control('broadcast', { orgId: org, payload });
    assert.equal(sent, 1);
    await waitFor(() => seen.length === 1, 5000, 'the broadcast');
    assert.deepEqual(seen[0], payload);
    await db.removeChannel(sub.channel);
  });

  test('a user of another organisation is refused the channel', async () => {
    const stranger = await otherOrgUser(t, 'rt-stranger@ondrel.test');
    const other = await signedIn(t, stranger.email, stranger.password);
    const sub = await subscribe(other, org, () => undefined);
    assert.equal(sub.status, 'CHANNEL_ERROR');
    assert.match(String(sub.error?.message ?? ''), /Unauthorized/);
    await other.removeAllChannels();
  });

  test('a join not marked private is held to membership as well', async () => {
    const stranger = await otherOrgUser(t, 'rt-public-join@ondrel.test');
    const other = await another(stranger.email, stranger.password);
    const heard: Record<string, unknown>[] = [];
    const refused = await subscribe(other, org, (p) => heard.push(p), {});
    assert.equal(refused.status, 'CHANNEL_ERROR');
    assert.match(String(refused.error?.message ?? ''), /Unauthorized/);

    // The organisation's own member still joins that way and hears its events; the stranger does not.
    const member = await another();
    const seen: Record<string, unknown>[] = [];
    const joined = await subscribe(member, org, (p) => seen.push(p), {});
    assert.equal(joined.status, 'SUBSCRIBED', String(joined.error));
    const { sent } = await t.control('broadcast', { orgId: org, payload: { file_id: 'f-public', status: 'running' } });
    assert.equal(sent, 1);
    await waitFor(() => seen.length === 1, 5000, 'the member hearing the broadcast');
    assert.deepEqual(heard, []);
  });

  test("no client's broadcast on the job channel reaches anyone", async () => {
    const sender = await another();
    const listener = await another();
    const heard: Record<string, unknown>[] = [];
    const listening = await subscribe(listener, org, (p) => heard.push(p));
    assert.equal(listening.status, 'SUBSCRIBED', String(listening.error));
    const forged = { file_id: randomUUID(), pipeline_job_id: randomUUID(), kind: 'parse', status: 'failed', error_message: 'Forged' };

    // A member of the organisation itself, with the server's answer awaited (ack), so it has been handled.
    const own = await subscribe(sender, org, () => undefined, { private: true, broadcast: { ack: true } });
    assert.equal(own.status, 'SUBSCRIBED', String(own.error));
    assert.equal(await own.channel.send({ type: 'broadcast', event: 'job_status_changed', payload: forged }), 'error');

    // A user of another organisation cannot even join to send.
    const stranger = await otherOrgUser(t, 'rt-forger@ondrel.test');
    const other = await another(stranger.email, stranger.password);
    const foreign = await subscribe(other, org, () => undefined, { broadcast: { ack: true } });
    assert.equal(foreign.status, 'CHANNEL_ERROR');

    // The pipeline's own event comes through the same socket after anything forged would have.
    const real = { file_id: forged.file_id, status: 'completed' };
    await t.control('broadcast', { orgId: org, payload: real });
    await waitFor(() => heard.length > 0, 5000, 'the real event');
    assert.deepEqual(heard, [real]);
  });

  test('the pipeline takes a queued classify job through every state and fills the file', async () => {
    const fileId = randomUUID();
    const up = await db.storage.from('files').upload(`${org}/${fileId}.txt`, Buffer.from('Invoice total 12.50\nvendor_name: Acme Corp\ntotal_amount: 12.50\n'), {
      contentType: 'text/plain',
    });
    assert.equal(up.error, null);
    const events: Record<string, unknown>[] = [];
    const sub = await subscribe(db, org, (p) => p.file_id === fileId && events.push(p));
    assert.equal(sub.status, 'SUBSCRIBED');

    // The row is filed by the upload; wait until it is there before queueing its job.
    for (let i = 0; i < 100; i++) {
      const r = await db.from('files').select('id').eq('id', fileId);
      if (r.data?.length) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    const job = await db.from('jobs').insert({ org_id: org, file_id: fileId, kind: 'classify', created_by: t.demo.userId });
    assert.equal(job.error, null);
    const orchestrated = await db.functions.invoke('orchestrator', { body: {} });
    assert.equal(orchestrated.error, null);
    await waitFor(() => events.filter((e) => e.status === 'completed').length === 3, 10000, 'three completed jobs');

    const byKind = (kind: string) => events.filter((e) => e.kind === kind).map((e) => e.status);
    assert.deepEqual(byKind('classify'), ['running', 'completed']);
    assert.deepEqual(byKind('parse'), ['created', 'running', 'completed']);
    assert.deepEqual(byKind('extract'), ['created', 'running', 'completed']);
    for (const e of events) assert.deepEqual(Object.keys(e).sort(), ['completed_at', 'error_message', 'file_id', 'kind', 'pipeline_job_id', 'status']);

    const row = await db.from('files').select('classification,parsed_md,parsed_json,metadata').eq('id', fileId).single();
    assert.equal(row.data?.classification, 'other');
    assert.equal(row.data?.parsed_md, 'Invoice total 12.50\nvendor_name: Acme Corp\ntotal_amount: 12.50\n');
    // A text file is one page, listed with its orientation as a PDF's pages are.
    assert.deepEqual(row.data?.parsed_json.metadata.pages, [{ page_number: 1, original_orientation_angle: 0 }]);
    assert.equal(row.data?.metadata.metadataType, 'other');
    // A text document's "field: value" lines become its metadata, numbers as numbers.
    assert.deepEqual(row.data?.metadata.data, { document_title: `${fileId}.txt`, vendor_name: 'Acme Corp', total_amount: 12.5 });
    const active = await db.from('jobs').select('id').eq('file_id', fileId).in('status', ['created', 'running']);
    assert.deepEqual(active.data, []);
    await db.removeChannel(sub.channel);
  });

  test('a test can force a job status, which is announced', async () => {
    const fileId = randomUUID();
    assert.equal((await db.from('files').insert({ id: fileId, org_id: org })).error, null);
    await t.control('pipeline', { auto: false });
    try {
      const ins = await db.from('jobs').insert({ org_id: org, file_id: fileId, kind: 'classify' }).select('id').single();
      assert.equal(ins.error, null);
      const events: Record<string, unknown>[] = [];
      // A client of its own: the pinned client skips connecting while it is still closing the socket
      // it dropped when the previous test removed its last channel.
      const watcher = await signedIn(t);
      const sub = await subscribe(watcher, org, (p) => p.file_id === fileId && events.push(p));
      assert.equal(sub.status, 'SUBSCRIBED', String(sub.error));
      await db.functions.invoke('orchestrator', { body: {} });
      const forced = await t.control(`jobs/${ins.data!.id}/status`, { status: 'failed', error_message: 'Parser crashed' });
      assert.equal(forced.status, 'failed');
      await waitFor(() => events.length === 1, 5000, 'the forced status');
      assert.equal(events[0].status, 'failed');
      assert.equal(events[0].error_message, 'Parser crashed');
      assert.equal(typeof events[0].completed_at, 'string');
      await watcher.removeChannel(sub.channel);
    } finally {
      await t.control('pipeline', { auto: true });
    }
  });
});
