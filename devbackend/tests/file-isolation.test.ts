import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { asService } from '../src/db/as-caller.js';
import { otherOrgUser, signedIn, startTestBackend, type TestBackend } from './helpers.js';

// A file row and the pipeline that fills it stay inside the row's organisation: the pipeline reads
// objects as the service, past row-level security.

let t: TestBackend;
let a: SupabaseClient; // the demo organisation's owner
let b: SupabaseClient; // the owner of a second organisation
let orgA: string;
let orgB: string;
let fileA: string;
const SECRET = 'Payroll of Ana Reyes\nvendor_name: Secret Vendor\ntotal_amount: 91234.56\n';

before(async () => {
  t = await startTestBackend();
  a = await signedIn(t);
  orgA = t.demo.orgId;
  const stranger = await otherOrgUser(t, 'files-other-org@ondrel.test');
  b = await signedIn(t, stranger.email, stranger.password);
  orgB = stranger.orgId;
  fileA = randomUUID();
  const up = await a.storage.from('files').upload(`${orgA}/${fileA}.txt`, Buffer.from(SECRET), { contentType: 'text/plain' });
  assert.equal(up.error, null);
  for (let i = 0; i < 250; i++) {
    if ((await a.from('files').select('id').eq('id', fileA)).data?.length) break;
    await new Promise((r) => setTimeout(r, 20));
  }
});
after(() => t.stop());

/** Queues a classify job on `fileId` as `c`, runs the pipeline to the end, and gives the row as `c` reads it. */
async function processAs(c: SupabaseClient, orgId: string, fileId: string) {
  const job = await c.from('jobs').insert({ org_id: orgId, file_id: fileId, kind: 'classify' });
  assert.equal(job.error, null);
  assert.equal((await c.functions.invoke('orchestrator', { body: {} })).error, null);
  await t.backend.app.pipeline.idle();
  const row = await c.from('files').select('parsed_md,metadata').eq('id', fileId).single();
  assert.equal(row.error, null);
  return row.data!;
}

function assertNothingOf(row: { parsed_md: string | null; metadata: unknown }): void {
  assert.doesNotMatch(String(row.parsed_md), /Ana Reyes|Secret Vendor/);
  assert.doesNotMatch(JSON.stringify(row.metadata), /Ana Reyes|Secret Vendor|91234/);
}

describe("a file row names only its own organisation's objects", () => {
  const cases: [string, () => string][] = [
    ["another organisation's object", () => `${orgA}/${fileA}.txt`],
    ['an object under no organisation', () => `shared/${fileA}.txt`],
    ['an object name without a folder', () => `${fileA}.txt`],
  ];
  for (const [name, pathOf] of cases) {
    test(`a row naming ${name} is refused on insert and on update`, async () => {
      const inserted = await b.from('files').insert({ id: randomUUID(), org_id: orgB, storage_path: pathOf() });
      assert.equal(inserted.error?.code, '23514', JSON.stringify(inserted.error));
      assert.equal(inserted.error!.message, "storage_path must name an object of the file's own organisation");

      const own = randomUUID();
      assert.equal((await b.from('files').insert({ id: own, org_id: orgB, storage_path: `${orgB}/${own}.txt` })).error, null);
      const updated = await b.from('files').update({ storage_path: pathOf() }).eq('id', own).select('storage_path');
      assert.equal(updated.error?.code, '23514', JSON.stringify(updated.error));
      const kept = await b.from('files').select('storage_path').eq('id', own).single();
      assert.equal(kept.data?.storage_path, `${orgB}/${own}.txt`);
    });
  }

  test('a row without a stored object, or under its own organisation in any letter case, is accepted', async () => {
    for (const storage_path of [null, `${orgB.toUpperCase()}/${randomUUID()}.pdf`]) {
      const r = await b.from('files').insert({ id: randomUUID(), org_id: orgB, storage_path });
      assert.equal(r.error, null, JSON.stringify(r.error));
    }
  });

  test("processing a row that tried to name another organisation's object copies nothing of it", async () => {
    const forged = randomUUID();
    await b.from('files').insert({ id: forged, org_id: orgB, storage_path: `${orgA}/${fileA}.txt`, content_type: 'text/plain' });
    await b.from('jobs').insert({ org_id: orgB, file_id: forged, kind: 'classify' });
    assert.equal((await b.functions.invoke('orchestrator', { body: {} })).error, null);
    await t.backend.app.pipeline.idle();
    const seen = await b.from('files').select('parsed_md,metadata').eq('id', forged);
    assert.equal(seen.error, null);
    for (const row of seen.data ?? []) assertNothingOf(row);
    assert.deepEqual(seen.data, []);
  });
});

describe('the pipeline reads objects of the job’s organisation only', () => {
  test('a row kept from before the check, naming another organisation’s object, is processed without its text', async () => {
    // Such a row predates the check (a kept data folder): plant it with the check's trigger set aside.
    const kept = randomUUID();
    await asService(t.backend.app.engine, async (tx) => {
      await tx.query("select set_config('session_replication_role', 'replica', true)");
      await tx.query(
        `insert into public.files (id, org_id, storage_path, original_filename, content_type)
         values ($1::uuid, $2::uuid, $3, 'kept.txt', 'text/plain')`,
        [kept, orgB, `${orgA}/${fileA}.txt`],
      );
    });
    const row = await processAs(b, orgB, kept);
    assertNothingOf(row);
    assert.notEqual(row.parsed_md, null, 'the row was processed');
  });

  test("a job of one organisation on another organisation's file fails and leaves that file alone", async () => {
    const before = await a.from('files').select('classification,parsed_md,metadata,updated_at').eq('id', fileA).single();
    // The job policy refuses such a job to every client; the service could still hold one.
    const refused = await b.from('jobs').insert({ org_id: orgB, file_id: fileA, kind: 'parse' });
    assert.ok(refused.error, 'a client may not queue a job on a file of another organisation');
    const jobId = randomUUID();
    await asService(t.backend.app.engine, (tx) =>
      tx.query(`insert into public.jobs (id, org_id, file_id, kind) values ($1::uuid, $2::uuid, $3::uuid, 'parse')`, [jobId, orgB, fileA]),
    );
    assert.equal((await b.functions.invoke('orchestrator', { body: {} })).error, null);
    await t.backend.app.pipeline.idle();
    const job = await b.from('jobs').select('status,error_message').eq('id', jobId).single();
    assert.deepEqual(job.data, { status: 'failed', error_message: 'File not found' });
    const afterwards = await a.from('files').select('classification,parsed_md,metadata,updated_at').eq('id', fileA).single();
    assert.deepEqual(afterwards.data, before.data);
  });
});
