// Bounds on the values one sidecar answer may carry, so that one call cannot flood the context.

import { utf8Bytes } from "../file_access/truncate";

export const MAX_DEPTH = 14;
export const MAX_ARRAY_ITEMS = 250;
export const MAX_OBJECT_KEYS = 100;
export const TOTAL_BUDGET_BYTES = 280_000;
export const MAX_ROW_BUDGET_BYTES = 120_000;
export const MIN_STRING_BYTES = 512;
export const MAX_STRING_BYTES = 24_576;

export interface ClampLimits {
  rowBudget: number;
  stringLimit: number;
}

export function clampLimits(nonErrorRows: number): ClampLimits {
  const rowBudget = Math.min(MAX_ROW_BUDGET_BYTES, Math.floor(TOTAL_BUDGET_BYTES / Math.max(1, nonErrorRows)));
  const stringLimit = Math.min(MAX_STRING_BYTES, Math.max(MIN_STRING_BYTES, Math.floor(rowBudget / 6)));
  return { rowBudget, stringLimit };
}

/** The longest prefix of whole characters within `limit` UTF-8 bytes. */
export function utf8Prefix(text: string, limit: number): string {
  let bytes = 0;
  let i = 0;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    const pair = code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00;
    const size = pair ? 4 : code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
    if (bytes + size > limit) break;
    bytes += size;
    i += pair ? 2 : 1;
  }
  return text.slice(0, i);
}

function marker(kind: string, extra: Record<string, unknown> = {}) {
  return { _ondrel_truncated: true, kind, ...extra };
}

/** `depth` is the number of levels below the row: a row's own values are at depth 1. */
export function clampValue(value: unknown, stringLimit: number, depth = 1): unknown {
  if (depth > MAX_DEPTH) return marker("max_depth");
  if (typeof value === "string") {
    // Fast path: no text of at most a quarter of the limit in characters can pass it.
    if (value.length * 4 <= stringLimit) return value;
    const size = utf8Bytes(value);
    if (size <= stringLimit) return value;
    return marker("string", { approxUtf8Bytes: size, preview: utf8Prefix(value, stringLimit) });
  }
  if (Array.isArray(value)) {
    const kept = value.slice(0, MAX_ARRAY_ITEMS).map((item) => clampValue(item, stringLimit, depth + 1));
    if (value.length > MAX_ARRAY_ITEMS) kept.push(marker("array_tail", { omittedCount: value.length - MAX_ARRAY_ITEMS }));
    return kept;
  }
  if (value !== null && typeof value === "object") {
    const keys = Object.keys(value);
    const out: Record<string, unknown> = {};
    for (const key of keys.slice(0, MAX_OBJECT_KEYS)) {
      out[key] = clampValue((value as Record<string, unknown>)[key], stringLimit, depth + 1);
    }
    if (keys.length > MAX_OBJECT_KEYS) out._ondrel_omittedObjectKeys = keys.length - MAX_OBJECT_KEYS;
    return out;
  }
  return value;
}
