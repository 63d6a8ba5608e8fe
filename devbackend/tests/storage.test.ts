import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { request } from 'node:http';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { signedIn, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let db: SupabaseClient;
let org: string;
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');

before(async () => {
  t = await startTestBackend();
  db = await signedIn(t);
  org = t.demo.orgId;
});
after(() => t.stop());

describe('organisation logos', () => {
  test('upload without overwrite, public URL, removal', async () => {
    const path = `${org}/${randomUUID()}.png`;
    const logos = db.storage.from('org-logos');
    const up = await logos.upload(path, PNG, { contentType: 'image/png', upsert: false });
    assert.equal(up.error, null);
    assert.equal(up.data?.path, path);

    const again = await logos.upload(path, PNG, { contentType: 'image/png', upsert: false });
    assert.ok(again.error, 'a second upload to the same path must fail');

    const { data } = logos.getPublicUrl(path);
    assert.equal(data.publicUrl, `${t.url}/storage/v1/object/public/org-logos/${path}`);
    const served = await fetch(data.publicUrl);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG);

    const removed = await logos.remove([path]);
    assert.equal(removed.error, null);
    assert.equal(removed.data?.length, 1);
    assert.equal((await fetch(data.publicUrl)).status, 404);
  });

  test('a logo over 512 KiB is refused', async () => {
    const big = Buffer.alloc(524_289, 1);
    const r = await db.storage.from('org-logos').upload(`${org}/${randomUUID()}.png`, big, { contentType: 'image/png' });
    assert.ok(r.error);
    assert.equal((r.error as unknown as { statusCode?: string }).statusCode, '413');
  });

  test('a plain member may not change the logo', async () => {
    const { userId } = await t.control('users', { email: 'logo-member@ondrel.test', password: 'member-pass' });
    const { orgId } = await t.control('orgs', { name: 'Logo Org', members: [{ userId, role: 'member' }] });
    const member = await signedIn(t, 'logo-member@ondrel.test', 'member-pass');
    const r = await member.storage.from('org-logos').upload(`${orgId}/${randomUUID()}.png`, PNG, { contentType: 'image/png' });
    assert.ok(r.error);
    assert.equal((r.error as unknown as { statusCode?: string }).statusCode, '403');
  });

  test("a member of the same organisation can neither remove the owner's logo nor repoint the settings to another", async () => {
    const { userId } = await t.control('users', { email: 'same-org-member@ondrel.test', password: 'member-pass' });
    const { orgId } = await t.control('orgs', {
      name: 'Owner and Member',
      members: [
        { userId: t.demo.userId, role: 'owner' },
        { userId, role: 'member' },
      ],
    });
    const member = await signedIn(t, 'same-org-member@ondrel.test', 'member-pass');
    const path = `${orgId}/${randomUUID()}.png`;
    assert.equal((await db.storage.from('org-logos').upload(path, PNG, { contentType: 'image/png' })).error, null);
    const set = await db.from('org_settings').update({ logo_path: path }).eq('org_id', orgId).select('logo_path');
    assert.deepEqual(set.data, [{ logo_path: path }]);

    const removed = await member.storage.from('org-logos').remove([path]);
    assert.deepEqual(removed.data ?? [], []);
    assert.equal((await fetch(db.storage.from('org-logos').getPublicUrl(path).data.publicUrl)).status, 200);

    for (const change of [{ logo_path: null }, { logo_path: `${orgId}/${randomUUID()}.png` }, { sidecar_cache_retention: 'forever' }]) {
      const write = await member.from('org_settings').update(change).eq('org_id', orgId).select('logo_path');
      assert.deepEqual(write.data, [], JSON.stringify(change));
    }
    const row = await member.from('org_settings').select('logo_path, sidecar_cache_retention').eq('org_id', orgId).single();
    assert.deepEqual(row.data, { logo_path: path, sidecar_cache_retention: null });
  });

  test('object names with dot segments or control characters are refused', async () => {
    const token = (await db.auth.getSession()).data.session!.access_token;
    const u = new URL(t.url);
    // Sent with node:http so that the path reaches the server exactly as written.
    const post = (name: string) =>
      new Promise<number>((resolve, reject) => {
        const req = request(
          {
            host: u.hostname,
            port: u.port,
            method: 'POST',
            path: `/storage/v1/object/org-logos/${name}`,
            headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'image/png' },
          },
          (res) => {
            res.resume();
            resolve(res.statusCode!);
          },
        );
        req.on('error', reject);
        req.end(PNG);
      });
    for (const name of [`${org}/../x.png`, `${org}/%2E%2E/x.png`, `${org}//x.png`, `${org}/./x.png`, `${org}/a%01.png`, `${org}/a%00.png`])
      assert.equal(await post(name), 400, name);
  });
});

describe('the files bucket', () => {
  test('an object of several megabytes of every byte value comes back unchanged', async () => {
    const name = `${org}/${randomUUID()}.bin`;
    const bytes = Buffer.concat([Buffer.from(Array.from({ length: 256 }, (_, i) => i)), randomBytes(3 << 20)]);
    const up = await db.storage.from('files').upload(name, bytes, { contentType: 'application/octet-stream' });
    assert.equal(up.error, null);
    const down = await db.storage.from('files').download(name);
    assert.equal(down.error, null);
    assert.ok(bytes.equals(Buffer.from(await down.data!.arrayBuffer())), 'the downloaded bytes differ');
  });

  test('a raw upload downloads again for members only', async () => {
    const name = `${org}/${randomUUID()}.txt`;
    const up = await db.storage.from('files').upload(name, Buffer.from('hello world'), { contentType: 'text/plain' });
    assert.equal(up.error, null);
    const down = await db.storage.from('files').download(name);
    assert.equal(down.error, null);
    assert.equal(await down.data!.text(), 'hello world');

    const { userId } = await t.control('users', { email: 'files-other@ondrel.test', password: 'other-pass' });
    await t.control('orgs', { name: 'Elsewhere', members: [{ userId, role: 'owner' }] });
    const other = await signedIn(t, 'files-other@ondrel.test', 'other-pass');
    const refused = await other.storage.from('files').download(name);
    assert.ok(refused.error);
    const pub = await fetch(`${t.url}/storage/v1/object/public/files/${name}`);
    assert.equal(pub.status, 400, 'the files bucket is not public');
  });
});
