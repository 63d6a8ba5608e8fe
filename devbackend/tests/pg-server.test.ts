import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { chownSync, existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir, userInfo } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { signedIn, startTestBackend, type TestBackend } from './helpers.js';

// The same service on a PostgreSQL server (DATABASE_URL): DEVBACKEND_TEST_DATABASE_URL names one, or a
// throwaway cluster is made with the server's own initdb when one is installed.

function serverBin(name: string): string | null {
  const dirs = (process.env.PATH ?? '').split(':');
  for (const base of ['/usr/lib/postgresql'])
    if (existsSync(base)) for (const v of readdirSync(base).sort().reverse()) dirs.push(path.join(base, v, 'bin'));
  for (const d of dirs) if (d && existsSync(path.join(d, name))) return path.join(d, name);
  return null;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

interface Cluster {
  url: string;
  stop(): void;
}

/** initdb + pg_ctl in a temporary folder; as root they run as the "postgres" user. */
async function throwawayCluster(): Promise<Cluster | string> {
  const initdb = serverBin('initdb');
  const pgCtl = serverBin('pg_ctl');
  if (!initdb || !pgCtl) return 'no PostgreSQL server programs (initdb, pg_ctl) are installed';
  const asRoot = userInfo().uid === 0;
  let run = (cmd: string, args: string[]) => spawnSync(cmd, args, { encoding: 'utf8' });
  const dir = mkdtempSync(path.join(tmpdir(), 'devbackend-pg-'));
  if (asRoot) {
    const id = spawnSync('id', ['-u', 'postgres'], { encoding: 'utf8' });
    if (id.status !== 0) return 'running as root and there is no "postgres" user to run the server';
    chownSync(dir, Number(id.stdout.trim()), -1);
    run = (cmd, args) => spawnSync('runuser', ['-u', 'postgres', '--', cmd, ...args], { encoding: 'utf8' });
  }
  const data = path.join(dir, 'data');
  const init = run(initdb, ['-D', data, '-U', 'postgres', '--auth=trust', '-E', 'UTF8']);
  if (init.status !== 0) throw new Error(`initdb failed: ${init.stderr}`);
  const port = await freePort();
  const opts = `-p ${port} -k ${dir} -c listen_addresses=127.0.0.1 -c fsync=off`;
  const started = run(pgCtl, ['-D', data, '-o', opts, '-l', path.join(dir, 'log'), '-w', 'start']);
  if (started.status !== 0) throw new Error(`pg_ctl start failed: ${started.stderr}`);
  return {
    url: `postgres://postgres@127.0.0.1:${port}/postgres`,
    stop() {
      run(pgCtl, ['-D', data, '-m', 'fast', '-w', 'stop']);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let cluster: Cluster | null = null;
let databaseUrl: string | null = process.env.DEVBACKEND_TEST_DATABASE_URL || null;
let unavailable: string | false = false;

before(async () => {
  if (databaseUrl) return;
  const c = await throwawayCluster();
  if (typeof c === 'string') unavailable = c;
  else {
    cluster = c;
    databaseUrl = c.url;
  }
});
after(() => cluster?.stop());

describe('on a PostgreSQL server', () => {
  let t: TestBackend;

  test('migrates, serves the demo and enforces membership; a second start reuses the database', async (ctx) => {
    if (unavailable) return ctx.skip(unavailable);
    for (const round of [1, 2]) {
      t = await startTestBackend([], { DATABASE_URL: databaseUrl! });
      try {
        const db = await signedIn(t);
        const orgs = await db.from('orgs').select('id, org_members!inner(role), org_settings(logo_path)').eq('org_members.user_id', t.demo.userId);
        assert.equal(orgs.error, null);
        assert.deepEqual(orgs.data, [{ id: t.demo.orgId, org_members: [{ role: 'owner' }], org_settings: { logo_path: null } }]);

        const fileId = randomUUID();
        const up = await db.storage.from('files').upload(`${t.demo.orgId}/${fileId}.txt`, Buffer.from([0, 1, 2, 255]), {
          contentType: 'text/plain',
        });
        assert.equal(up.error, null);
        const down = await db.storage.from('files').download(`${t.demo.orgId}/${fileId}.txt`);
        assert.deepEqual(Buffer.from(await down.data!.arrayBuffer()), Buffer.from([0, 1, 2, 255]));
        // The pipeline files the row after the upload has answered.
        for (let i = 0; ; i++) {
          const row = await db.from('files').select('id').eq('id', fileId);
          if (row.data?.length) break;
          if (i === 250) assert.fail(`no file row for ${fileId}`);
          await new Promise((r) => setTimeout(r, 20));
        }
        const updated = await db.from('files').update({ blake3: 'ef'.repeat(32), phash: 'ffffffffffffffff' }).eq('id', fileId).select('id');
        assert.deepEqual(updated.data, [{ id: fileId }]);
        const dupes = await db.rpc('find_perceptual_duplicates_batch', { p_org_id: t.demo.orgId, p_phashes: ['fffffffffffffff0'] });
        assert.equal(dupes.error, null);
        assert.ok(dupes.data.some((r: { file_id: string }) => r.file_id === fileId));

        const email = `pg-stranger-${round}@ondrel.test`;
        const { userId } = await t.control('users', { email, password: 'stranger-pass' });
        await t.control('orgs', { name: 'Elsewhere', members: [{ userId, role: 'owner' }] });
        const other = await signedIn(t, email, 'stranger-pass');
        const seen = await other.from('files').select('id').eq('id', fileId);
        assert.deepEqual(seen.data, []);
        const dup = await db.from('jobs').insert({ org_id: t.demo.orgId, file_id: fileId, kind: 'classify' });
        assert.equal(dup.error, null);
        const again = await db.from('jobs').insert({ org_id: t.demo.orgId, file_id: fileId, kind: 'classify' });
        assert.equal(again.error?.code, '23505');
      } finally {
        await t.stop();
      }
    }
  });
});
