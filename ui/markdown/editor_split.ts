// The editor's share of the view's width, in percent, remembered in local storage.

import { STORAGE_NAMES } from "../base/storage_names";

export const SPLIT_MIN = 20;
export const SPLIT_MAX = 80;
export const SPLIT_DEFAULT = 50;

export function clampSplit(value: number): number {
  return Math.min(SPLIT_MAX, Math.max(SPLIT_MIN, value));
}

/** A stored value that is no finite number counts as missing; one outside the range is clamped. */
export function parseStoredSplit(stored: string | null | undefined): number {
  if (stored === null || stored === undefined || stored.trim() === "") return SPLIT_DEFAULT;
  const value = Number(stored);
  return Number.isFinite(value) ? clampSplit(value) : SPLIT_DEFAULT;
}

export function readStoredSplit(storage: Pick<Storage, "getItem"> | undefined = safeLocalStorage()): number {
  try {
    return parseStoredSplit(storage?.getItem(STORAGE_NAMES.markdownEditorSplit));
  } catch {
    return SPLIT_DEFAULT;
  }
}

export function storeSplit(value: number, storage: Pick<Storage, "setItem"> | undefined = safeLocalStorage()): void {
  try {
    storage?.setItem(STORAGE_NAMES.markdownEditorSplit, String(clampSplit(value)));
  } catch {
    // A full or unavailable storage only loses the preference.
  }
}

function safeLocalStorage(): Storage | undefined {
  try {
    return typeof window !== "undefined" ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}
