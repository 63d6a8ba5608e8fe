import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { captureImage, decodeImage, encodeImage, ImageError, restoreImage, type ImageFs } from '../src/db/data-image.js';

const DIR = 0o040000;
const FILE = 0o100000;

/** A file system of folders and files in a map, as the engine's in-memory one answers. */
function memoryFs(files: Record<string, string> = {}, dirs: string[] = []): ImageFs & { files: Map<string, Uint8Array>; dirs: Set<string> } {
  const fileMap = new Map(Object.entries(files).map(([p, t]) => [p, new TextEncoder().encode(t)]));
  const dirSet = new Set(['/root', ...dirs]);
  const children = (dir: string) =>
    [...dirSet, ...fileMap.keys()].filter((p) => p.startsWith(dir + '/') && !p.slice(dir.length + 1).includes('/')).map((p) => p.slice(dir.length + 1));
  return {
    files: fileMap,
    dirs: dirSet,
    readdir: (dir) => ['.', '..', ...children(dir)],
    stat: (p) => ({ mode: dirSet.has(p) ? DIR : FILE }),
    isDir: (mode) => mode === DIR,
    readFile: (p) => fileMap.get(p)!,
    mkdir: (p) => {
      if (dirSet.has(p) || fileMap.has(p)) throw new Error(`exists: ${p}`);
      dirSet.add(p);
    },
    writeFile: (p, data) => {
      if (!dirSet.has(p.slice(0, p.lastIndexOf('/')))) throw new Error(`no folder for ${p}`);
      fileMap.set(p, Uint8Array.from(data));
    },
  };
}

describe('data images', () => {
  test('a folder comes back whole: nested folders, empty files and empty folders', () => {
    const source = memoryFs(
      { '/root/PG_VERSION': '17\n', '/root/base/1/1259': 'pages', '/root/base/1/empty': '', '/root/global/pg_control': 'control' },
      ['/root/base', '/root/base/1', '/root/global', '/root/pg_wal', '/root/pg_wal/archive_status'],
    );
    const image = decodeImage(encodeImage(captureImage(source, '/root')));
    const target = memoryFs({}, ['/root']);
    restoreImage(target, '/root', image);
    assert.deepEqual([...target.dirs].sort(), [...source.dirs].sort());
    assert.deepEqual(
      new Map([...target.files].map(([p, d]) => [p, Buffer.from(d).toString()])),
      new Map([...source.files].map(([p, d]) => [p, Buffer.from(d).toString()])),
    );
  });

  const valid = encodeImage({ entries: [{ path: '/a', dir: true }, { path: '/a/b', size: 3 }], bytes: Buffer.from('xyz') });
  const withIndex = (index: unknown, bytes = 'xyz') => {
    const text = Buffer.from(typeof index === 'string' ? index : JSON.stringify(index));
    const length = Buffer.alloc(4);
    length.writeUInt32BE(text.length);
    return Buffer.concat([valid.subarray(0, valid.indexOf('\n') + 1), length, text, Buffer.from(bytes)]);
  };
  const damaged: [string, Buffer, RegExp][] = [
    ['empty file', Buffer.alloc(0), /not a data image/],
    ['another format (an older tarball)', Buffer.concat([Buffer.from('/pg_wal'), Buffer.alloc(600)]), /not a data image/],
    ['cut inside its index', valid.subarray(0, 30), /index runs past its end/],
    ['cut inside its files', valid.subarray(0, valid.length - 1), /holds 2 bytes, its index names 3/],
    ['bytes beyond its index', Buffer.concat([valid, Buffer.from('!')]), /holds 4 bytes, its index names 3/],
    ['an index that is not JSON', withIndex('{"path"'), /not JSON/],
    ['an index that is not a list', withIndex({ path: '/a' }), /not a list/],
    ['a path leaving the folder', withIndex([{ path: '/../etc/passwd', size: 3 }]), /bad path/],
    ['a path without its leading slash', withIndex([{ path: 'a', size: 3 }]), /bad path/],
    ['a path with an empty part', withIndex([{ path: '/a//b', size: 3 }]), /bad path/],
    ['a path that is not a text', withIndex([{ path: 7, size: 3 }]), /bad path/],
    ['a negative size', withIndex([{ path: '/a', size: -3 }], ''), /bad size/],
    ['a size that is not a whole number', withIndex([{ path: '/a', size: 1.5 }]), /bad size/],
    ['an entry that is not an object', withIndex([null]), /bad path/],
  ];
  for (const [name, file, message] of damaged) {
    test(`an image with ${name} is refused as a whole`, () => {
      assert.throws(() => decodeImage(file), (e: unknown) => e instanceof ImageError && message.test((e as Error).message));
    });
  }
});
