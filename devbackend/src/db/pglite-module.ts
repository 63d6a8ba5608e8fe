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

// The engine starts its server with shared_buffers=128MB built in, and clearing those buffers in
// WebAssembly took about half of every start. The stand-in's data fits in 16 MB many times over, so the
// module is compiled with that one setting lowered (same length, so nothing else in the module moves).
const BUILT_IN = 'shared_buffers=128MB\0';
const LOWERED = 'shared_buffers=16MB\0\0';

async function compileLowered(): Promise<EngineModule | undefined> {
  try {
    // Read on the thread pool while the rest of the stand-in loads: a read on the main thread held it up
    // for as long as its first touch of 9 MB of fresh pages took.
    const bytes = await readFile(path.join(pglitePackageDir(), 'dist', 'pglite.wasm'));
    const from = Buffer.from(BUILT_IN, 'latin1');
    const at = bytes.indexOf(from);
    // Another build of the engine: it compiles its own module, with its own settings.
    if (at < 0 || bytes.indexOf(from, at + 1) >= 0) return undefined;
    Buffer.from(LOWERED, 'latin1').copy(bytes, at);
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
