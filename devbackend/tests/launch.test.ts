import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { after, describe, test } from 'node:test';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const launcher = createRequire(import.meta.url)('../src/launch.cjs') as {
  encodeCache(source: string, payload: Buffer): Buffer;
  decodeCache(file: Buffer, source: string): Buffer | null;
};
const sha256 = (data: string | Buffer) => createHash('sha256').update(data).digest('hex');

const trees: string[] = [];
after(() => {
  for (const dir of trees) rmSync(dir, { recursive: true, force: true });
});

function tempDir(): string {
  const dir = mkdtempSync(path.join(tmpdir(), 'devbackend-launch-'));
  trees.push(dir);
  return dir;
}

/**
 * A stand-in of its own for the launcher: the launcher, the main bundle and the compiled modules copied,
 * the packages, migrations and database image shared with this one.
 */
function launchTree(): { dir: string; bundle: string; cache: string } {
  const dir = tempDir();
  cpSync(path.join(ROOT, 'dist', 'src'), path.join(dir, 'dist', 'src'), { recursive: true });
  mkdirSync(path.join(dir, 'dist', 'bundle'));
  const bundle = path.join(dir, 'dist', 'bundle', 'main.cjs');
  cpSync(path.join(ROOT, 'dist', 'bundle', 'main.cjs'), bundle);
  mkdirSync(path.join(ROOT, '.data'), { recursive: true });
  for (const name of ['node_modules', 'migrations', 'package.json', '.data']) symlinkSync(path.join(ROOT, name), path.join(dir, name));
  return { dir, bundle, cache: path.join(dir, 'dist', 'bundle', 'main.cache') };
}

/** Starts `launch.cjs main` in `dir`, asks it one request once it announces, and stops it. */
async function startAndAsk(dir: string): Promise<{ stderr: string }> {
  const child = spawn(process.execPath, [path.join(dir, 'dist', 'src', 'launch.cjs'), 'main', '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (d) => (stderr += d));
  const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
  const line = await new Promise<{ url: string; publishableKey: string }>((resolve, reject) => {
    createInterface({ input: child.stdout! }).once('line', (l) => resolve(JSON.parse(l)));
    void exited.then((code) => reject(new Error(`exited with ${code} before announcing:\n${stderr}`)));
  });
  try {
    const res = await fetch(`${line.url}/auth/v1/settings`, { headers: { apikey: line.publishableKey } });
    assert.equal(res.status, 200);
  } finally {
    child.kill('SIGTERM');
  }
  assert.equal(await exited, 0, stderr);
  return { stderr };
}

function validCache(t: { bundle: string; cache: string }): Buffer | null {
  if (!existsSync(t.cache)) return null;
  return launcher.decodeCache(readFileSync(t.cache), sha256(readFileSync(t.bundle)));
}

describe('launcher bundle', () => {
  test('is one function whose body is strict, as the modules it holds are', () => {
    for (const name of ['main', 'with-backend']) {
      const text = readFileSync(path.join(ROOT, 'dist', 'bundle', `${name}.cjs`), 'utf8');
      assert.match(text, /^\(function \(exports, require, module, __filename, __dirname\) \{\n"use strict";\n/, name);
      assert.equal(typeof new vm.Script(text).runInThisContext(), 'function', name);
    }
  });
});

describe('launcher code cache', () => {
  test('is kept once a start answers, and the next start runs from it without making it again', async () => {
    const t = launchTree();
    await startAndAsk(t.dir);
    assert.ok(validCache(t), 'a valid cache after the first start');
    const kept = readFileSync(t.cache);
    await startAndAsk(t.dir);
    assert.deepEqual(readFileSync(t.cache), kept, 'the second start used the cache as it was');
  });

  const damaged: [string, (valid: Buffer, source: string) => Buffer][] = [
    ['cut short', (valid) => valid.subarray(0, valid.length >> 1)],
    ['one byte of its code changed', (valid) => Buffer.concat([valid.subarray(0, -1), Buffer.from([valid[valid.length - 1] ^ 0xff])])],
    ['made for another bundle', (valid, source) => launcher.encodeCache(sha256('another ' + source), launcher.decodeCache(valid, source)!)],
    ['made by another node', (valid) => Buffer.from(valid.toString('latin1').replace(`"node":"${process.version}"`, '"node":"v0.0.0"'), 'latin1')],
    // Intact by its own digests, but V8's code of another script, which V8 refuses.
    ['refused by V8', (_, source) => launcher.encodeCache(source, new vm.Script('1 + 1').createCachedData())],
    ['not a cache at all', () => Buffer.from('{"source":"…"}\n')],
  ];
  test('that is damaged, stale or refused is ignored and made again', async () => {
    const t = launchTree();
    await startAndAsk(t.dir);
    const valid = readFileSync(t.cache);
    const source = sha256(readFileSync(t.bundle));
    for (const [name, damage] of damaged) {
      const bad = damage(valid, source);
      writeFileSync(t.cache, bad);
      await startAndAsk(t.dir);
      assert.ok(validCache(t), `${name}: a valid cache again`);
      assert.notDeepEqual(readFileSync(t.cache), bad, `${name}: made again`);
    }
  });

  test('a bundle that is missing or does not compile: the compiled modules run instead', async () => {
    const t = launchTree();
    rmSync(t.bundle);
    const missing = await startAndAsk(t.dir);
    assert.doesNotMatch(missing.stderr, /does not compile/);
    assert.ok(!existsSync(t.cache), 'no cache without a bundle');
    writeFileSync(t.bundle, readFileSync(path.join(ROOT, 'dist', 'bundle', 'main.cjs')).subarray(0, 50_000));
    const cut = await startAndAsk(t.dir);
    assert.match(cut.stderr, /main\.cjs does not compile .*running the modules unbundled/);
  });
});

describe('setup', () => {
  /** A copy of this stand-in's sources and build, timestamps kept, sharing its installed packages. */
  function sourceTree(): string {
    const dir = tempDir();
    for (const name of ['setup', 'src', 'tests', 'migrations', 'build', 'tsconfig.json', 'package.json', 'package-lock.json', 'dist']) {
      cpSync(path.join(ROOT, name), path.join(dir, name), { recursive: true, preserveTimestamps: true });
      keepFolderTimes(path.join(ROOT, name), path.join(dir, name));
    }
    symlinkSync(path.join(ROOT, 'node_modules'), path.join(dir, 'node_modules'));
    return dir;
  }
  /** A folder's time changes as the copy fills it: set back to the original's, as setup compares them too. */
  function keepFolderTimes(from: string, to: string): void {
    const st = statSync(from);
    if (!st.isDirectory()) return;
    for (const name of readdirSync(from)) keepFolderTimes(path.join(from, name), path.join(to, name));
    utimesSync(to, st.atime, st.mtime);
  }
  const setup = (dir: string) => {
    const r = spawnSync(path.join(dir, 'setup'), { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    // The packages are this stand-in's own: a copy must never install into them.
    assert.doesNotMatch(r.stderr, /installing/);
    return r.stderr;
  };
  const bundleOf = (dir: string) => path.join(dir, 'dist', 'bundle', 'main.cjs');

  test('makes the bundles again when one is missing or a source is newer, and leaves them otherwise', () => {
    const dir = sourceTree();
    const before = statSync(bundleOf(dir)).mtimeMs;
    assert.equal(setup(dir), '', 'nothing to do');
    assert.equal(statSync(bundleOf(dir)).mtimeMs, before);

    rmSync(path.join(dir, 'dist', 'bundle', 'with-backend.cjs'));
    assert.match(setup(dir), /compiling/);
    assert.ok(existsSync(path.join(dir, 'dist', 'bundle', 'with-backend.cjs')));

    const config = path.join(dir, 'src', 'config.ts');
    writeFileSync(config, readFileSync(config, 'utf8').replace("'usage: devbackend/start ", "'usage (changed): devbackend/start "));
    assert.match(setup(dir), /compiling/);
    assert.match(readFileSync(bundleOf(dir), 'utf8'), /usage \(changed\): devbackend\/start/);
  });
});
