import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { otherOrgUser, signedIn, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let db: SupabaseClient;
let org: string;
let uid: string;

async function addFile(c: SupabaseClient, orgId: string, fields: Record<string, unknown> = {}): Promise<string> {
  const id = randomUUID();
  const { error } = await c.from('files').insert({ id, org_id: orgId, ...fields });
  assert.equal(error, null);
  return id;
}

before(async () => {
  t = await startTestBackend();
  db = await signedIn(t);
  org = t.demo.orgId;
  uid = t.demo.userId;
});
after(() => t.stop());

describe('organisations and settings', () => {
  test('the org list with its inner-joined membership and one-to-one settings', async () => {
    const { data, error } = await db
      .from('orgs')
      .select('*, org_members!inner(role), org_settings(logo_path)')
      .eq('org_members.user_id', uid)
      .order('created_at', { ascending: true });
    assert.equal(error, null);
    assert.deepEqual(data, [
      {
        id: org,
        name: 'Demo Accounting',
        created_at: '2026-01-01T00:00:00+00:00',
        org_members: [{ role: 'owner' }],
        org_settings: { logo_path: null },
      },
    ]);
  });

  test('the settings row as one object, and 406 when no row matches', async () => {
    const { data, error } = await db.from('org_settings').select('*').eq('org_id', org).single();
    assert.equal(error, null);
    assert.equal(data.sidecar_cache_retention, 'never');
    assert.deepEqual(data.org_profile, { name: 'Demo Accounting' });
    const missing = await db.from('org_settings').select('*').eq('org_id', randomUUID()).single();
    assert.equal(missing.status, 406);
    assert.equal(missing.error?.code, 'PGRST116');
    const maybe = await db.from('org_settings').select('*').eq('org_id', randomUUID()).maybeSingle();
    assert.equal(maybe.error, null);
    assert.equal(maybe.data, null);
  });

  test('updating the logo path returns it; a claimed domain is a unique violation', async () => {
    const logo = await db.from('org_settings').update({ logo_path: `${org}/a.png` }).eq('org_id', org).select('logo_path').single();
    assert.equal(logo.error, null);
    assert.deepEqual(logo.data, { logo_path: `${org}/a.png` });

    const other = await otherOrgUser(t, 'domains@ondrel.test');
    const otherDb = await signedIn(t, other.email, other.password);
    const claim = await otherDb.from('org_settings').update({ org_domain: 'firm.example' }).eq('org_id', other.orgId);
    assert.equal(claim.error, null);
    assert.equal(claim.status, 204);
    const clash = await db.from('org_settings').update({ org_domain: 'firm.example' }).eq('org_id', org);
    assert.equal(clash.status, 409);
    assert.equal(clash.error?.code, '23505');
  });
});

describe('files, jobs and conversation links', () => {
  test('files by id list and by quoted source paths; path sync', async () => {
    const a = await addFile(db, org, { source_path: '/r/a, (copy).pdf' });
    const b = await addFile(db, org, { source_path: '/r/b.pdf' });
    const byId = await db.from('files').select('id, source_path').eq('org_id', org).in('id', [a, b]).order('source_path');
    assert.equal(byId.error, null);
    assert.deepEqual(byId.data, [
      { id: a, source_path: '/r/a, (copy).pdf' },
      { id: b, source_path: '/r/b.pdf' },
    ]);
    const byPath = await db.from('files').select('id, source_path').eq('org_id', org).in('source_path', ['/r/a, (copy).pdf']);
    assert.deepEqual(byPath.data, [{ id: a, source_path: '/r/a, (copy).pdf' }]);
    const sync = await db.from('files').update({ source_path: '/r/moved.pdf' }).eq('org_id', org).eq('id', b);
    assert.equal(sync.status, 204);
    const moved = await db.from('files').select('source_path').eq('id', b).single();
    assert.equal(moved.data?.source_path, '/r/moved.pdf');
  });

  test('or with not.is, and is.null', async () => {
    const parsed = await addFile(db, org, { parsed_md: '# x' });
    const json = await addFile(db, org, { parsed_json: { a: 1 } });
    const none = await addFile(db, org);
    const ids = [parsed, json, none];
    const ready = await db.from('files').select('id').in('id', ids).or('parsed_md.not.is.null,parsed_json.not.is.null');
    assert.equal(ready.error, null);
    assert.deepEqual(new Set(ready.data!.map((r) => r.id)), new Set([parsed, json]));
    const bare = await db.from('files').select('id').in('id', ids).is('parsed_md', null).is('parsed_json', null);
    assert.deepEqual(bare.data, [{ id: none }]);
  });

  test('a second queued classify job is a 409 unique violation; status checks with limit', async () => {
    const file = await addFile(db, org);
    const job = { org_id: org, file_id: file, kind: 'classify', created_by: uid };
    const first = await db.from('jobs').insert(job);
    assert.equal(first.status, 201);
    const second = await db.from('jobs').insert(job);
    assert.equal(second.status, 409);
    assert.equal(second.error?.code, '23505');
    const active = await db.from('jobs').select('id').eq('file_id', file).in('status', ['created', 'running']).limit(1);
    assert.equal(active.data?.length, 1);
    const failed = await db.from('jobs').select('id').eq('file_id', file).eq('status', 'failed').limit(1);
    assert.deepEqual(failed.data, []);
  });

  test('conversation links: upsert ignoring duplicates, then delete by list', async () => {
    const conversation = randomUUID();
    const f1 = await addFile(db, org);
    const f2 = await addFile(db, org);
    for (let i = 0; i < 2; i++) {
      const up = await db.from('conversation_files').upsert(
        [f1, f2].map((file_id) => ({ conversation_id: conversation, file_id, org_id: org })),
        { onConflict: 'conversation_id,file_id', ignoreDuplicates: true },
      );
      assert.equal(up.error, null);
      assert.equal(up.status, 201);
    }
    const rows = await db.from('conversation_files').select('file_id').eq('conversation_id', conversation);
    assert.equal(rows.data?.length, 2);
    const del = await db.from('conversation_files').delete().eq('conversation_id', conversation).in('file_id', [f1]);
    assert.equal(del.status, 204);
    const left = await db.from('conversation_files').select('file_id').eq('conversation_id', conversation);
    assert.deepEqual(left.data, [{ file_id: f2 }]);
  });

  test('the model registry in display order', async () => {
    const { data, error } = await db
      .from('model_registry')
      .select('display_id,model_id,label,context_window,max_output_tokens,is_default,display_order')
      .eq('is_user_selectable', true)
      .order('display_order', { ascending: true });
    assert.equal(error, null);
    assert.deepEqual(
      data!.map((r) => [r.display_id, r.model_id, r.is_default]),
      [
        ['sonnet-4-6', 'claude-sonnet-4-6', true],
        ['opus-4-7', 'claude-opus-4-7', false],
      ],
    );
  });

  test('the control API adds a model row and replaces it by its display id; a bad row is refused', async () => {
    const row = { display_id: 'small-window', model_id: 'claude-sonnet-4-6', label: 'Small window', context_window: 40000,
      max_output_tokens: 4000, is_default: true, display_order: 5 };
    assert.deepEqual(await t.control('model/registry', { rows: [row] }), { rows: 1 });
    await t.control('model/registry', { rows: [{ ...row, context_window: 30000 }] });
    const { data } = await db.from('model_registry').select('display_id,context_window,is_default').order('display_order', { ascending: true });
    assert.deepEqual(data![0], { display_id: 'small-window', context_window: 30000, is_default: true });
    await assert.rejects(t.control('model/registry', { rows: [{ ...row, context_window: 0 }] }), /context_window must be a positive integer/);
    await assert.rejects(t.control('model/registry', { rows: [] }), /rows must be a non-empty list/);
  });
});

describe('remote procedures', () => {
  test('tier caps of a member organisation, and found false elsewhere', async () => {
    const caps = await db.rpc('get_tier_caps_for_org', { p_org_id: org });
    assert.equal(caps.error, null);
    assert.deepEqual(caps.data, {
      found: true,
      max_turns_per_agent_prompt: 40,
      max_cost_per_agent_prompt_microdollars: 5000000,
      max_repeated_tool_calls: 5,
    });
    const none = await db.rpc('get_tier_caps_for_org', { p_org_id: randomUUID() });
    assert.deepEqual(none.data, { found: false });
  });

  test('closing an agent prompt, only as oneself', async () => {
    const prompt = randomUUID();
    const ok = await db.rpc('close_agent_prompt', { p_agent_prompt_id: prompt, p_org_id: org, p_user_id: uid });
    assert.equal(ok.error, null);
    const again = await db.rpc('close_agent_prompt', { p_agent_prompt_id: prompt, p_org_id: org, p_user_id: uid });
    assert.equal(again.error, null);
    const other = await db.rpc('close_agent_prompt', { p_agent_prompt_id: randomUUID(), p_org_id: org, p_user_id: randomUUID() });
    assert.equal(other.status, 403);
    assert.equal(other.error?.code, '42501');
  });

  test('an unknown procedure or argument is PGRST202', async () => {
    const unknown = await db.rpc('no_such_function', {});
    assert.equal(unknown.status, 404);
    assert.equal(unknown.error?.code, 'PGRST202');
    const badArg = await db.rpc('get_tier_caps_for_org', { p_org: org });
    assert.equal(badArg.error?.code, 'PGRST202');
  });
});

describe('row-level security', () => {
  test('a member of another organisation sees and changes nothing of this one', async () => {
    const secret = await addFile(db, org, { source_path: '/r/secret.pdf', parsed_md: 'secret' });
    const stranger = await otherOrgUser(t, 'stranger@ondrel.test');
    const other = await signedIn(t, stranger.email, stranger.password);

    const orgs = await other.from('orgs').select('id, org_members!inner(role)');
    assert.deepEqual(orgs.data, [{ id: stranger.orgId, org_members: [{ role: 'owner' }] }]);
    for (const table of ['files', 'org_settings', 'org_members', 'jobs', 'conversation_files']) {
      const r = await other.from(table).select('*').eq('org_id', org);
      assert.equal(r.error, null, table);
      assert.deepEqual(r.data, [], table);
    }
    const patch = await other.from('files').update({ source_path: '/stolen' }).eq('id', secret).select('id');
    assert.deepEqual(patch.data, []);
    const del = await other.from('files').delete().eq('id', secret).select('id');
    assert.deepEqual(del.data, []);
    const still = await db.from('files').select('source_path').eq('id', secret).single();
    assert.equal(still.data?.source_path, '/r/secret.pdf');

    const insert = await other.from('files').insert({ id: randomUUID(), org_id: org });
    assert.equal(insert.status, 403);
    assert.equal(insert.error?.code, '42501');
    const job = await other.from('jobs').insert({ org_id: stranger.orgId, file_id: secret, kind: 'classify' });
    assert.equal(job.error?.code, '42501', 'a job may not name a file of another organisation');
    const dupes = await other.rpc('find_blake3_duplicates_batch', { p_org_id: org, p_blake3_hashes: ['x'] });
    assert.deepEqual(dupes.data, []);
    const caps = await other.rpc('get_tier_caps_for_org', { p_org_id: org });
    assert.deepEqual(caps.data, { found: false });
  });

  test('a plain member reads the settings but cannot change them', async () => {
    const { userId } = await t.control('users', { email: 'member@ondrel.test', password: 'member-pass' });
    const { orgId } = await t.control('orgs', { name: 'Shared', members: [{ userId, role: 'member' }] });
    const member = await signedIn(t, 'member@ondrel.test', 'member-pass');
    const read = await member.from('org_settings').select('org_id').eq('org_id', orgId);
    assert.deepEqual(read.data, [{ org_id: orgId }]);
    const write = await member.from('org_settings').update({ delimiter: '.' }).eq('org_id', orgId).select('delimiter');
    assert.deepEqual(write.data, []);
  });

  test('without a sign-in, tables are refused', async () => {
    const anon = await fetch(`${t.url}/rest/v1/files?select=id`, { headers: { apikey: t.key } });
    assert.equal(anon.status, 401);
  });
});
