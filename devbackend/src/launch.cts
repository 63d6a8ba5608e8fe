/**
 * Runs a launcher's bundle (dist/bundle/NAME.cjs, made by setup) with a V8 code cache beside it, so that a
 * start neither resolves modules one by one nor compiles the functions it runs. The cache is checked
 * against the bundle's and its own digest before V8 sees it; one missing, stale, damaged or refused by V8
 * is ignored and made again once the stand-in answers. Without a bundle, the compiled modules run as before.
 *
 *   node dist/src/launch.cjs main|with-backend [ARGS...]
 */
import { createHash } from 'node:crypto';
import { readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import vm from 'node:vm';

const LAUNCHERS = ['main', 'with-backend'];
const MAGIC = 'ondrel-devbackend-code-cache 1\n';
/** Set by the bundle's launcher module once the stand-in answers requests. */
const ANSWERING = Symbol.for('ondrel.devbackend.answering');
const DIST = path.resolve(__dirname, '..');

const sha256 = (data: string | Uint8Array) => createHash('sha256').update(data).digest('hex');

interface CacheHeader {
  source: string;
  node: string;
  payload: string;
}

/** The file of a code cache for the bundle of digest `source`. */
function encodeCache(source: string, payload: Buffer): Buffer {
  const header: CacheHeader = { source, node: process.version, payload: sha256(payload) };
  return Buffer.concat([Buffer.from(MAGIC + JSON.stringify(header) + '\n'), payload]);
}

/** The cache's payload when `file` is an intact cache made by this node for the bundle of digest `source`. */
function decodeCache(file: Buffer, source: string): Buffer | null {
  if (!file.subarray(0, MAGIC.length).equals(Buffer.from(MAGIC))) return null;
  const end = file.indexOf(10, MAGIC.length);
  if (end < 0) return null;
  let header: Partial<CacheHeader>;
  try {
    header = JSON.parse(file.subarray(MAGIC.length, end).toString('utf8')) as Partial<CacheHeader>;
  } catch {
    return null;
  }
  const payload = file.subarray(end + 1);
  if (header.source !== source || header.node !== process.version || header.payload !== sha256(payload)) return null;
  return payload;
}

function readOrNull(file: string): Buffer | null {
  try {
    return readFileSync(file);
  } catch {
    return null;
  }
}

/**
 * Written whole or not at all: a start that reads it meanwhile sees the old one or none. A cache that
 * cannot be kept (a read-only folder) is no failure of the start.
 */
function keep(file: string, data: () => Buffer): void {
  const partial = `${file}.${process.pid}.part`;
  try {
    writeFileSync(partial, data());
    renameSync(partial, file);
  } catch {
    try {
      rmSync(partial, { force: true });
    } catch {
      // Nothing was written.
    }
  }
}

/** The bundle's file is one function expression of (exports, require, module, __filename, __dirname). */
function runBundle(name: string, bundle: string, file: Buffer): void {
  const cacheFile = bundle.replace(/\.cjs$/, '.cache');
  const source = sha256(file);
  const saved = readOrNull(cacheFile);
  const cachedData = saved ? (decodeCache(saved, source) ?? undefined) : undefined;
  let script: vm.Script;
  try {
    script = new vm.Script(file.toString('utf8'), { filename: bundle, cachedData });
  } catch (e) {
    console.error(`[devbackend] ${bundle} does not compile (${(e as Error).message}); running the modules unbundled`);
    return runModules(name);
  }
  if (!cachedData || script.cachedDataRejected) {
    // Made once the start has run, so that it holds the functions a start compiles, not only the outermost.
    (globalThis as Record<symbol, unknown>)[ANSWERING] = () => {
      setImmediate(() => keep(cacheFile, () => encodeCache(source, script.createCachedData())));
    };
  }
  const moduleFn = script.runInThisContext() as (...args: unknown[]) => void;
  const mod = { exports: {} };
  moduleFn(mod.exports, createRequire(bundle), mod, bundle, path.dirname(bundle));
}

function main(): void {
  const name = process.argv[2];
  if (!LAUNCHERS.includes(name)) {
    console.error(`usage: node launch.cjs ${LAUNCHERS.join('|')} [ARGS...]`);
    process.exit(2);
  }
  // The launcher reads its own arguments from argv[2] on.
  process.argv.splice(2, 1);
  const bundle = path.join(DIST, 'bundle', `${name}.cjs`);
  const file = readOrNull(bundle);
  if (file) runBundle(name, bundle, file);
  else runModules(name);
}

/** The launcher's compiled module, as setup's compiler left it. */
function runModules(name: string): void {
  void import(pathToFileURL(path.join(DIST, 'src', `${name}.js`)).href);
}

if (require.main === module) main();

export { decodeCache, encodeCache };
