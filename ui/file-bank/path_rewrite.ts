// Rewriting paths after files or folders moved on disk. Both separators count, so that paths the
// native side wrote with either still match.

import type { PathUpdate, StoredFileBank } from "./state";

export function trimTrailingSeparators(path: string): string {
  let end = path.length;
  while (end > 0 && (path[end - 1] === "/" || path[end - 1] === "\\")) end -= 1;
  return path.slice(0, end);
}

function isSeparator(char: string | undefined): boolean {
  return char === "/" || char === "\\";
}

/**
 * The path after the moves in `updates`: the update with the longest old path that is the path itself or
 * one of its folders wins (the first on a tie); without one the path comes back unchanged.
 */
export function rewritePath(path: string, updates: readonly PathUpdate[]): string {
  const trimmed = trimTrailingSeparators(path);
  if (trimmed === "") return path;
  let best: { oldLength: number; result: string } | undefined;
  for (const update of updates) {
    const oldPath = trimTrailingSeparators(update.oldPath);
    const newPath = trimTrailingSeparators(update.newPath);
    if (oldPath === "" || newPath === "") continue;
    let result: string | undefined;
    if (trimmed === oldPath) result = newPath;
    else if (trimmed.startsWith(oldPath) && isSeparator(trimmed[oldPath.length])) {
      result = newPath + trimmed.slice(oldPath.length);
    }
    if (result !== undefined && (best === undefined || oldPath.length > best.oldLength)) {
      best = { oldLength: oldPath.length, result };
    }
  }
  return best === undefined ? path : best.result;
}

/** A stored bank with its entries' and files' paths moved; the same object when no path moved. */
export function rewriteStoredFileBank(bank: StoredFileBank, updates: readonly PathUpdate[]): StoredFileBank {
  let moved = false;
  const entries = bank.entries.map((entry) => {
    const localPath = rewritePath(entry.localPath, updates);
    const files = entry.files.map((file) => {
      const next = rewritePath(file.localPath, updates);
      if (next === file.localPath) return file;
      moved = true;
      return { ...file, localPath: next };
    });
    if (localPath === entry.localPath && !files.some((file, i) => file !== entry.files[i])) return entry;
    moved = true;
    return { ...entry, localPath, files };
  });
  return moved ? { ...bank, entries } : bank;
}
