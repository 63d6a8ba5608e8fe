import { MemoryFS, PGlite } from '@electric-sql/pglite';
import { createHash } from 'node:crypto';
import { mkdir, readdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { captureImage, decodeImage, encodeImage, restoreImage, type DataImage } from './data-image.js';
import type { Engine, QueryResult, Tx } from './engine.js';
import { migrate } from './migrate.js';
import { pgliteModule, pglitePackageDir } from './pglite-module.js';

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

/** The options every engine here is made with, `more` added. */
async function engineOptions<T extends object>(more?: T) {
  return { ...more, ...typeOptions, wasmModule: await pgliteModule() };
}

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
  const engine = engineOf(await PGlite.create(await engineOptions({ dataDir })));
  await migrate(engine, migrations);
  return engine;
}

/** Where the engine keeps its data folder in its own file system. */
const PGDATA = '/tmp/pglite/base';

/** The engine's in-memory file system, filled from a data image before the engine starts on it. */
class ImageMemoryFS extends MemoryFS {
  constructor(private readonly image: DataImage) {
    super();
  }

  override async initialSyncFs(): Promise<void> {
    const fs = this.pg!.Module.FS;
    if (!fs.analyzePath(PGDATA).exists) fs.mkdir(PGDATA);
    restoreImage(fs, PGDATA, this.image);
  }
}

/**
 * A fresh in-memory database, migrated. Creating a cluster and migrating it takes seconds, so the first
 * start keeps an image of the migrated, cleanly shut down data folder in `cacheDir`, named after the
 * migrations and the engine's version, and later starts make their database from it.
 */
export async function openPgliteMemory(migrations: string, cacheDir: string): Promise<Engine> {
  const imagePath = path.join(cacheDir, `pglite-${await migrationsDigest(migrations)}.image`);
  const image = await readImage(imagePath);
  if (image) {
    const db = await PGlite.create(await engineOptions({ fs: new ImageMemoryFS(image) })).catch(() => null);
    if (db) {
      const engine = engineOf(db);
      await migrate(engine, migrations);
      return engine;
    }
  }
  const made = await prepareImage(migrations).catch((e: Error) => {
    console.error(`[devbackend] could not make a database image: ${e.message}`);
    return null;
  });
  if (!made) {
    const engine = engineOf(await PGlite.create(await engineOptions()));
    await migrate(engine, migrations);
    return engine;
  }
  try {
    await mkdir(cacheDir, { recursive: true });
    const partial = `${imagePath}.${process.pid}.part`;
    await writeFile(partial, encodeImage(made));
    await rename(partial, imagePath);
    await sweepSnapshots(cacheDir, path.basename(imagePath));
  } catch (e) {
    console.error(`[devbackend] could not keep a database image: ${(e as Error).message}`);
  }
  const engine = engineOf(await PGlite.create(await engineOptions({ fs: new ImageMemoryFS(made) })));
  await migrate(engine, migrations);
  return engine;
}

async function readImage(file: string): Promise<DataImage | null> {
  const saved = await readFile(file).catch(() => null);
  if (!saved) return null;
  try {
    return decodeImage(saved);
  } catch (e) {
    console.error(`[devbackend] ${file}: ${(e as Error).message}; making it again`);
    return null;
  }
}

/**
 * A new cluster, migrated and shut down cleanly (so a start from it has nothing to recover), as an
 * image. Only template1, the database the engine serves, is kept: template0 and postgres were more
 * than half of the image and nothing here connects to them.
 */
async function prepareImage(migrations: string): Promise<DataImage> {
  const db = await PGlite.create(await engineOptions());
  try {
    await migrate(engineOf(db), migrations);
    await db.exec('drop database postgres');
    await db.exec('alter database template0 is_template false');
    await db.exec('drop database template0');
  } catch (e) {
    await db.close().catch(() => undefined);
    throw e;
  }
  const fs = db.Module.FS;
  await db.close();
  return captureImage(fs, PGDATA);
}

/** Images (and the older snapshots) of other migrations or engine builds are never loaded again. */
async function sweepSnapshots(cacheDir: string, keep: string): Promise<void> {
  for (const name of await readdir(cacheDir)) {
    if (name !== keep && /^pglite-[0-9a-f]{16}\.(tar|image)$/.test(name)) await rm(path.join(cacheDir, name), { force: true });
  }
}

/** Changes when the way a snapshot is made changes, so that older ones are made again. */
const SNAPSHOT_FORMAT = 'image-1, template1 alone, shut down';

async function migrationsDigest(dir: string): Promise<string> {
  const h = createHash('sha256');
  h.update(SNAPSHOT_FORMAT).update(await pgliteVersion());
  for (const name of (await readdir(dir)).sort()) h.update(name).update(await readFile(path.join(dir, name)));
  return h.digest('hex').slice(0, 16);
}

/** The engine's version, so that a snapshot is never loaded into another build of it. */
async function pgliteVersion(): Promise<string> {
  try {
    return String(JSON.parse(await readFile(path.join(pglitePackageDir(), 'package.json'), 'utf8')).version);
  } catch {
    return 'unknown';
  }
}
