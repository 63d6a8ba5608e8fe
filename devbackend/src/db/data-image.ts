/**
 * A data folder of the embedded engine as one file: a magic line, the length of a JSON index of its
 * folders and files (in the order they are made again), the index, then every file's bytes one after
 * another. Loading one file and making the folders and files from it takes milliseconds, where the
 * engine's own tarball loading took about a second.
 */

/** The few calls of the engine's in-memory file system used here. */
export interface ImageFs {
  readdir(path: string): string[];
  stat(path: string): { mode: number };
  isDir(mode: number): boolean;
  readFile(path: string): Uint8Array;
  mkdir(path: string): void;
  writeFile(path: string, data: Uint8Array): void;
}

export type ImageEntry = { path: string; dir: true } | { path: string; size: number };

export interface DataImage {
  entries: ImageEntry[];
  bytes: Buffer;
}

export class ImageError extends Error {}

const MAGIC = Buffer.from('ondrel-pg-image 1\n');
const HEADER = MAGIC.length + 4;

/** Every folder and file under `root`, folders before what they hold. */
export function captureImage(fs: ImageFs, root: string): DataImage {
  const entries: ImageEntry[] = [];
  const chunks: Uint8Array[] = [];
  const walk = (dir: string, rel: string) => {
    for (const name of fs.readdir(dir).sort()) {
      if (name === '.' || name === '..') continue;
      const full = `${dir}/${name}`;
      const path = `${rel}/${name}`;
      if (fs.isDir(fs.stat(full).mode)) {
        entries.push({ path, dir: true });
        walk(full, path);
      } else {
        const data = fs.readFile(full);
        entries.push({ path, size: data.length });
        chunks.push(data);
      }
    }
  };
  walk(root, '');
  return { entries, bytes: Buffer.concat(chunks) };
}

export function encodeImage(image: DataImage): Buffer {
  const index = Buffer.from(JSON.stringify(image.entries));
  const length = Buffer.alloc(4);
  length.writeUInt32BE(index.length);
  return Buffer.concat([MAGIC, length, index, image.bytes]);
}

/** The image in `file`, every entry checked: a damaged or foreign file is an ImageError, never a partial load. */
export function decodeImage(file: Buffer): DataImage {
  if (file.length < HEADER || !file.subarray(0, MAGIC.length).equals(MAGIC)) throw new ImageError('not a data image');
  const indexLength = file.readUInt32BE(MAGIC.length);
  if (HEADER + indexLength > file.length) throw new ImageError('data image index runs past its end');
  let raw: unknown;
  try {
    raw = JSON.parse(file.subarray(HEADER, HEADER + indexLength).toString('utf8'));
  } catch {
    throw new ImageError('data image index is not JSON');
  }
  if (!Array.isArray(raw)) throw new ImageError('data image index is not a list');
  const bytes = file.subarray(HEADER + indexLength);
  let total = 0;
  const entries = raw.map((e: unknown): ImageEntry => {
    const entry = e as { path?: unknown; dir?: unknown; size?: unknown };
    if (typeof entry?.path !== 'string' || !isRelativePath(entry.path)) throw new ImageError(`data image entry has a bad path`);
    if (entry.dir === true) return { path: entry.path, dir: true };
    if (typeof entry.size !== 'number' || !Number.isSafeInteger(entry.size) || entry.size < 0) {
      throw new ImageError(`data image entry ${entry.path} has a bad size`);
    }
    total += entry.size;
    return { path: entry.path, size: entry.size };
  });
  if (total !== bytes.length) throw new ImageError(`data image holds ${bytes.length} bytes, its index names ${total}`);
  return { entries, bytes };
}

/** "/a/b" with no empty, "." or ".." part: an entry never lands outside the folder it is restored into. */
function isRelativePath(path: string): boolean {
  if (!path.startsWith('/')) return false;
  return path
    .slice(1)
    .split('/')
    .every((part) => part !== '' && part !== '.' && part !== '..');
}

/** Makes the image's folders and files under `root`, which must exist. */
export function restoreImage(fs: ImageFs, root: string, image: DataImage): void {
  let offset = 0;
  for (const entry of image.entries) {
    const path = root + entry.path;
    if ('dir' in entry) fs.mkdir(path);
    else {
      fs.writeFile(path, image.bytes.subarray(offset, offset + entry.size));
      offset += entry.size;
    }
  }
}
