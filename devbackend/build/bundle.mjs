// Bundles each launcher (the compiled dist/src/NAME.js) with the stand-in's modules and packages into one
// file, dist/bundle/NAME.cjs, which dist/src/launch.cjs runs: a start then reads one file and resolves no
// module, where loading some 60 modules one by one took a large part of it.
import { build } from 'esbuild';
import { readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const OUT = path.join(ROOT, 'dist', 'bundle');
const ENTRIES = ['main', 'with-backend'];
// Defined first in the bundle, by names no module declares (the engine's code declares its own `require`).
const FILE_URL = '__devbackendFileUrl';
const IMPORT_BUILTIN = '__devbackendImportBuiltin';
// The launcher runs the bundle as the body of a CommonJS module's function: the file holds the whole
// function, so that the launcher compiles it as read, with no copy to put it together.
const BANNER = [
  '(function (exports, require, module, __filename, __dirname) {',
  // The modules are ES modules, strict: the directive must come first in the function.
  '"use strict";',
  `var ${FILE_URL} = (rel) => require("node:url").pathToFileURL(require("node:path").join(__dirname, rel)).href;`,
  `var ${IMPORT_BUILTIN} = (id) => Promise.resolve().then(() => require(id));`,
].join('\n');
const FOOTER = '})';
// The launcher runs the bundle as a script, which has no module loader for import(): the engine's
// imports of node's own modules become requires (their exports are the same objects).
const BUILTIN_IMPORT = /\bimport\("((?:node:)?(?:fs|fs\/promises|module|stream|stream\/promises|util|zlib))"\)/g;

// Each module keeps its own location: `import.meta.url` becomes the URL of the file it was bundled from
// (the engine package finds its data files beside its own code; the stand-in finds its migrations).
const ownLocation = {
  name: 'own-location',
  setup(b) {
    b.onLoad({ filter: /\.m?js$/ }, async (args) => {
      const text = await readFile(args.path, 'utf8');
      if (!text.includes('import.meta') && !text.includes('import("')) return undefined;
      const rel = JSON.stringify(path.relative(OUT, args.path));
      const contents = text
        .replaceAll('import.meta.url', `${FILE_URL}(${rel})`)
        .replace(BUILTIN_IMPORT, (_, id) => `${IMPORT_BUILTIN}(${JSON.stringify(id)})`);
      if (contents.includes('import.meta')) throw new Error(`${args.path}: import.meta other than its url`);
      return { contents, loader: 'js' };
    });
  },
};

await rm(OUT, { recursive: true, force: true });
const result = await build({
  absWorkingDir: ROOT,
  entryPoints: Object.fromEntries(ENTRIES.map((n) => [n, path.join(ROOT, 'dist', 'src', `${n}.js`)])),
  outdir: OUT,
  outExtension: { '.js': '.cjs' },
  bundle: true,
  platform: 'node',
  format: 'cjs',
  target: 'node18',
  // The PostgreSQL client is loaded only for a server (DATABASE_URL), from node_modules.
  external: ['pg', 'pg-native'],
  plugins: [ownLocation],
  banner: { js: BANNER },
  footer: { js: FOOTER },
  logLevel: 'silent',
});
if (result.warnings.length) throw new Error(`bundle: ${result.warnings.map((w) => w.text).join('; ')}`);
for (const name of ENTRIES) {
  const text = await readFile(path.join(OUT, `${name}.cjs`), 'utf8');
  const left = /\bimport\((?!\))/.exec(text);
  if (left) throw new Error(`bundle ${name}: an import() is left, which a script cannot run: …${text.slice(left.index - 60, left.index + 60)}…`);
}
