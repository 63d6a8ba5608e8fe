import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import type { PGliteOptions } from '@electric-sql/pglite';

type EngineModule = NonNullable<PGliteOptions['wasmModule']>;
// The stand-in's type library has no WebAssembly declarations (it targets Node without the DOM's).
const wasm = (globalThis as unknown as { WebAssembly: { compile(bytes: Uint8Array): Promise<EngineModule> } }).WebAssembly;

/** The installed engine package's folder. */
export function pglitePackageDir(): string {
  let dir = path.dirname(createRequire(import.meta.url).resolve('@electric-sql/pglite'));
  while (path.basename(dir) !== 'pglite' && path.dirname(dir) !== dir) dir = path.dirname(dir);
  return dir;
}

// The engine starts its server with these settings built in, and it clears its whole shared memory at
// every start: 128 MB of buffers took about half of every start, and with 16 MB, 26 MB of fresh pages still
// took a fifth of it to fault in. The stand-in's data fits in 8 MB of buffers many times over, so the module
// is compiled with these lowered (each text of the same length, so nothing else in the module moves).
const LOWERED: [builtIn: string, lowered: string][] = [
  ['shared_buffers=128MB\0', 'shared_buffers=8MB\0\0\0'],
  ['wal_buffers=4MB\0', 'wal_buffers=1MB\0'],
];

async function compileLowered(): Promise<EngineModule | undefined> {
  try {
    // Read on the thread pool while the rest of the stand-in loads: a read on the main thread held it up
    // for as long as its first touch of 9 MB of fresh pages took.
    const bytes = await readFile(path.join(pglitePackageDir(), 'dist', 'pglite.wasm'));
    const places = LOWERED.map(([builtIn]) => {
      const from = Buffer.from(builtIn, 'latin1');
      const at = bytes.indexOf(from);
      return at >= 0 && bytes.indexOf(from, at + 1) < 0 ? at : -1;
    });
    // Another build of the engine: it compiles its own module, with its own settings.
    if (places.includes(-1)) return undefined;
    places.forEach((at, i) => Buffer.from(LOWERED[i][1], 'latin1').copy(bytes, at));
    return await wasm.compile(bytes);
  } catch {
    return undefined;
  }
}

let compiling: Promise<EngineModule | undefined> | undefined;

/** The engine's module, compiled once per process; started early so it compiles while the rest loads. */
export function pgliteModule(): Promise<EngineModule | undefined> {
  compiling ??= compileLowered();
  return compiling;
}
