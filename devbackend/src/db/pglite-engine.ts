import { PGlite } from '@electric-sql/pglite';
import { createHash } from 'node:crypto';
import { mkdir, readdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import type { Engine, QueryResult, Tx } from './engine.js';
import { migrate } from './migrate.js';

const BYTEA = 17;

/**
 * bytea values in and out through Buffer's native hex coding: the engine's own coding goes byte by byte
 * through strings, which takes seconds for an object of a few megabytes.
 */
function byteaText(v: unknown): string {
  if (!(v instanceof Uint8Array)) throw new Error('Invalid input for bytea type');
  return '\\x' + Buffer.from(v.buffer, v.byteOffset, v.byteLength).toString('hex');
}

const typeOptions = {
  serializers: { [BYTEA]: byteaText },
  parsers: { [BYTEA]: (text: string) => Buffer.from(text.slice(2), 'hex') },
};

function engineOf(db: PGlite): Engine {
  const wrap = (q: Pick<PGlite, 'query'>): Tx => ({
    async query(sql: string, params: unknown[] = []): Promise<QueryResult> {
      const r = await q.query<Record<string, unknown>>(sql, params);
      return { rows: r.rows, rowCount: r.affectedRows ?? r.rows.length };
    },
  });
  return {
    transaction: (fn) => db.transaction((tx) => fn(wrap(tx))),
    exec: async (sql) => {
      await db.exec(sql);
    },
    close: () => db.close(),
  };
}

/** The embedded engine kept in `dataDir`, migrated. */
export async function openPgliteDir(dataDir: string, migrations: string): Promise<Engine> {
  const engine = engineOf(await PGlite.create({ dataDir, ...typeOptions }));
  await migrate(engine, migrations);
  return engine;
}

/**
 * A fresh in-memory database, migrated. Creating a cluster is slow, so the first start keeps a
 * snapshot of the migrated database in `cacheDir`, named after the migrations, and later starts load it.
 */
export async function openPgliteMemory(migrations: string, cacheDir: string): Promise<Engine> {
  const snapshot = path.join(cacheDir, `pglite-${await migrationsDigest(migrations)}.tar`);
  const saved = await readFile(snapshot).catch(() => null);
  if (saved) {
    const db = await PGlite.create({ loadDataDir: new Blob([saved]), ...typeOptions }).catch(() => null);
    if (db) {
      const engine = engineOf(db);
      await migrate(engine, migrations);
      return engine;
    }
  }
  const db = await PGlite.create(typeOptions);
  const engine = engineOf(db);
  await migrate(engine, migrations);
  try {
    // A checkpoint first, so that a start from the snapshot has no write-ahead log to replay (and no
    // end-of-recovery checkpoint to write), which took most of the engine's own start.
    await db.exec('checkpoint');
    const dump = Buffer.from(await (await db.dumpDataDir('none')).arrayBuffer());
    await mkdir(cacheDir, { recursive: true });
    const partial = `${snapshot}.${process.pid}.part`;
    await writeFile(partial, dump);
    await rename(partial, snapshot);
    await sweepSnapshots(cacheDir, path.basename(snapshot));
  } catch (e) {
    console.error(`[devbackend] could not keep a database snapshot: ${(e as Error).message}`);
  }
  return engine;
}

/** Snapshots of other migrations or engine builds are never loaded again: each is some 30 MB. */
async function sweepSnapshots(cacheDir: string, keep: string): Promise<void> {
  for (const name of await readdir(cacheDir)) {
    if (name !== keep && /^pglite-[0-9a-f]{16}\.tar$/.test(name)) await rm(path.join(cacheDir, name), { force: true });
  }
}

/** Changes when the way a snapshot is made changes, so that older ones are made again. */
const SNAPSHOT_FORMAT = 'checkpointed';

async function migrationsDigest(dir: string): Promise<string> {
  const h = createHash('sha256');
  h.update(SNAPSHOT_FORMAT).update(await pgliteVersion());
  for (const name of (await readdir(dir)).sort()) h.update(name).update(await readFile(path.join(dir, name)));
  return h.digest('hex').slice(0, 16);
}

/** The engine's version, so that a snapshot is never loaded into another build of it. */
async function pgliteVersion(): Promise<string> {
  try {
    let dir = path.dirname(createRequire(import.meta.url).resolve('@electric-sql/pglite'));
    while (path.basename(dir) !== 'pglite' && path.dirname(dir) !== dir) dir = path.dirname(dir);
    return String(JSON.parse(await readFile(path.join(dir, 'package.json'), 'utf8')).version);
  } catch {
    return 'unknown';
  }
}
