// Where each file of a bank sits and how many of an entry's files are in flight or failed, so that an
// answer about one file costs the same in a bank of five files as in one of five thousand. Both are
// worked out once for an entries list (or files list) and handed on to the next one when an update
// replaces a single file in place; a list no update handed them to works them out when first asked.

import type { FileBankEntry, FileBankFile, ProcessingFile } from "./state";

export interface FileLocation {
  entryIndex: number;
  fileIndex: number;
}

/**
 * Locations only ever added: the lists that share an index hold every file at the same place, so a
 * location found is checked against the list asked about, and one not found is not there.
 */
interface FileIndex {
  byPath: Map<string, FileLocation>;
  byFileId: Map<string, FileLocation[]>;
}

export interface FileCounts {
  inFlight: number;
  failed: number;
}

const indexes = new WeakMap<readonly FileBankEntry[], FileIndex>();
const counts = new WeakMap<readonly FileBankFile[], FileCounts>();

export function isFileInFlight(file: FileBankFile): boolean {
  return file.status === "pending" || file.status === "uploading" || file.status === "processing";
}

const fileIdOf = (file: FileBankFile): string | undefined => ("fileId" in file ? file.fileId : undefined);

function addFileId(index: FileIndex, fileId: string, at: FileLocation): void {
  const known = index.byFileId.get(fileId);
  if (known === undefined) index.byFileId.set(fileId, [at]);
  else if (!known.some((other) => other.entryIndex === at.entryIndex && other.fileIndex === at.fileIndex)) known.push(at);
}

function indexOf(entries: readonly FileBankEntry[]): FileIndex {
  let index = indexes.get(entries);
  if (index !== undefined) return index;
  index = { byPath: new Map(), byFileId: new Map() };
  for (let entryIndex = 0; entryIndex < entries.length; entryIndex += 1) {
    const files = entries[entryIndex]!.files;
    for (let fileIndex = 0; fileIndex < files.length; fileIndex += 1) {
      const file = files[fileIndex]!;
      const at = { entryIndex, fileIndex };
      // A path held twice answers to its first place, as a walk over the entries would.
      if (!index.byPath.has(file.localPath)) index.byPath.set(file.localPath, at);
      const fileId = fileIdOf(file);
      if (fileId !== undefined) addFileId(index, fileId, at);
    }
  }
  indexes.set(entries, index);
  return index;
}

const fileAt = (entries: readonly FileBankEntry[], at: FileLocation): FileBankFile | undefined => entries[at.entryIndex]?.files[at.fileIndex];

export function locateByPath(entries: readonly FileBankEntry[], path: string): FileLocation | undefined {
  const at = indexOf(entries).byPath.get(path);
  return at !== undefined && fileAt(entries, at)?.localPath === path ? at : undefined;
}

/** The bank's file at a path, in whichever entry holds it. */
export function fileAtPath(entries: readonly FileBankEntry[], path: string): FileBankFile | undefined {
  const at = locateByPath(entries, path);
  return at === undefined ? undefined : fileAt(entries, at);
}

/** The first processing file with the backend id: jobs of finished or failed files are old news. */
export function locateProcessing(entries: readonly FileBankEntry[], fileId: string): FileLocation | undefined {
  let first: FileLocation | undefined;
  for (const at of indexOf(entries).byFileId.get(fileId) ?? []) {
    const file = fileAt(entries, at);
    if (file?.status !== "processing" || file.fileId !== fileId) continue;
    if (first === undefined || at.entryIndex < first.entryIndex || (at.entryIndex === first.entryIndex && at.fileIndex < first.fileIndex)) first = at;
  }
  return first;
}

export function processingFileOf(entries: readonly FileBankEntry[], fileId: string): ProcessingFile | undefined {
  const at = locateProcessing(entries, fileId);
  return at === undefined ? undefined : (fileAt(entries, at) as ProcessingFile);
}

/**
 * Hands the index of `from` to `to`, which differs from it by the file at `at` alone. A file that moved to
 * another path is not carried over: `to` works its own index out when first asked.
 */
export function carryIndex(from: readonly FileBankEntry[], to: readonly FileBankEntry[], at: FileLocation, file: FileBankFile): void {
  const index = indexes.get(from);
  if (index === undefined || fileAt(from, at)?.localPath !== file.localPath) return;
  const fileId = fileIdOf(file);
  if (fileId !== undefined) addFileId(index, fileId, at);
  indexes.set(to, index);
}

export function fileCountsOf(files: readonly FileBankFile[]): FileCounts {
  let known = counts.get(files);
  if (known !== undefined) return known;
  known = { inFlight: 0, failed: 0 };
  for (const file of files) {
    if (isFileInFlight(file)) known.inFlight += 1;
    else if (file.status === "failed") known.failed += 1;
  }
  counts.set(files, known);
  return known;
}

/** The counts of `to`, which is `from` with `before` replaced by `after`. */
export function carryCounts(from: readonly FileBankFile[], to: readonly FileBankFile[], before: FileBankFile, after: FileBankFile): void {
  const known = counts.get(from);
  if (known === undefined) return;
  const weight = (file: FileBankFile): FileCounts => ({
    inFlight: isFileInFlight(file) ? 1 : 0,
    failed: file.status === "failed" ? 1 : 0,
  });
  const gone = weight(before);
  const come = weight(after);
  counts.set(to, { inFlight: known.inFlight - gone.inFlight + come.inFlight, failed: known.failed - gone.failed + come.failed });
}
