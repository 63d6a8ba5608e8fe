import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import type { Engine } from '../src/db/engine.js';
import { decodeImage } from '../src/db/data-image.js';
import { migrate } from '../src/db/migrate.js';
import { openPgliteMemory } from '../src/db/pglite-engine.js';
import { accessToken, startTestBackend } from './helpers.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const MIGRATIONS = path.join(ROOT, 'migrations');
const SNAPSHOTS = path.join(ROOT, '.data');

/** The engine, counting the transactions and scripts run through it. */
function counted(engine: Engine) {
  const calls = { transactions: 0, scripts: 0 };
  const wrapped: Engine = {
    transaction: (fn) => {
      calls.transactions++;
      return engine.transaction(fn);
    },
    exec: (sql) => {
      calls.scripts++;
      return engine.exec(sql);
    },
    close: () => engine.close(),
  };
  return { engine: wrapped, calls };
}

describe('preparing the database at start', () => {
  test('a database with every migration applied is told so by one query and changed in nothing', async () => {
    const engine = await openPgliteMemory(MIGRATIONS, SNAPSHOTS);
    try {
      const c = counted(engine);
      assert.deepEqual(await migrate(c.engine, MIGRATIONS), []);
      assert.deepEqual(c.calls, { transactions: 1, scripts: 0 });
    } finally {
      await engine.close();
    }
  });

  test('the engine runs with its shared buffers lowered to 8 MB and its WAL buffers to 1 MB, whose clearing no longer holds up the start', async () => {
    const engine = await openPgliteMemory(MIGRATIONS, SNAPSHOTS);
    try {
      const r = await engine.transaction((tx) =>
        tx.query("select current_setting('shared_buffers') as shared, current_setting('wal_buffers') as wal, current_setting('shared_memory_size') as total"),
      );
      assert.deepEqual(r.rows[0], { shared: '8MB', wal: '1MB', total: '15MB' });
    } finally {
      await engine.close();
    }
  });

  test('a migration added later is applied to a database that has the others', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'devbackend-migrations-'));
    const engine = await openPgliteMemory(MIGRATIONS, SNAPSHOTS);
    try {
      for (const name of readdirSync(MIGRATIONS)) writeFileSync(path.join(dir, name), '-- applied already\n');
      writeFileSync(path.join(dir, '999_later.sql'), 'create table public.later_one (id int primary key);');
      assert.deepEqual(await migrate(engine, dir), ['999_later.sql']);
      const seen = await engine.transaction((tx) => tx.query("select to_regclass('public.later_one') is not null as present"));
      assert.equal(seen.rows[0]?.present, true);
      assert.deepEqual(await migrate(engine, dir), []);
    } finally {
      await engine.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a new image replaces those of other migrations and the older snapshots, and leaves other files alone', async () => {
    const cache = mkdtempSync(path.join(tmpdir(), 'devbackend-snapshots-'));
    try {
      writeFileSync(path.join(cache, 'pglite-0123456789abcdef.tar'), 'an older snapshot');
      writeFileSync(path.join(cache, 'pglite-fedcba9876543210.image'), 'an image of other migrations');
      writeFileSync(path.join(cache, 'notes.txt'), 'not a snapshot');
      const engine = await openPgliteMemory(MIGRATIONS, cache);
      await engine.close();
      const left = readdirSync(cache).sort();
      assert.equal(left.length, 2, left.join(', '));
      assert.equal(left[0], 'notes.txt');
      assert.match(left[1]!, /^pglite-[0-9a-f]{16}\.image$/);
      assert.notEqual(left[1], 'pglite-fedcba9876543210.image');
    } finally {
      rmSync(cache, { recursive: true, force: true });
    }
  });

  test('a damaged image is made again, and the start still gets the migrated database', async () => {
    const cache = mkdtempSync(path.join(tmpdir(), 'devbackend-snapshots-'));
    try {
      await (await openPgliteMemory(MIGRATIONS, cache)).close();
      const [name] = readdirSync(cache);
      const image = path.join(cache, name!);
      const whole = readFileSync(image);
      writeFileSync(image, whole.subarray(0, whole.length >> 1));
      const engine = await openPgliteMemory(MIGRATIONS, cache);
      try {
        assert.deepEqual(await migrate(engine, MIGRATIONS), []);
        const dbs = await engine.transaction((tx) => tx.query('select datname from pg_database order by datname'));
        assert.deepEqual(dbs.rows, [{ datname: 'template1' }]);
      } finally {
        await engine.close();
      }
      assert.deepEqual(readdirSync(cache), [name]);
      decodeImage(readFileSync(image)); // made again whole: it reads without an error
    } finally {
      rmSync(cache, { recursive: true, force: true });
    }
  });

  test('without a data folder, a start keeps nothing of the start before', async () => {
    const first = await startTestBackend();
    try {
      await first.control('users', { email: 'gone@ondrel.test', password: 'gone-password' });
      await accessToken(first, 'gone@ondrel.test', 'gone-password');
    } finally {
      await first.stop();
    }
    const second = await startTestBackend();
    try {
      await assert.rejects(accessToken(second, 'gone@ondrel.test', 'gone-password'), /sign-in failed/);
      await accessToken(second);
    } finally {
      await second.stop();
    }
  });
});
