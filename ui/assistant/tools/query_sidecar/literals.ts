// Literals of the sidecar path language's predicates: numbers, quoted texts, true, false, null, lists.

import { PathError } from "./path_error";

export type Literal = null | boolean | number | string | Literal[];

const NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** The index just past the quoted text that starts at `start`, or -1 when it is not closed. */
export function skipQuoted(text: string, start: number): number {
  const quote = text[start];
  for (let i = start + 1; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === quote) return i + 1;
  }
  return -1;
}

/** The index of the bracket closing the one at `start` (nesting and quoted texts skipped), or -1. */
export function closingBracket(text: string, start: number): number {
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      const past = skipQuoted(text, i);
      if (past < 0) return -1;
      i = past - 1;
    } else if (c === "[") depth++;
    else if (c === "]" && --depth === 0) return i;
  }
  return -1;
}

function unescape(body: string): string {
  let out = "";
  for (let i = 0; i < body.length; i++) {
    const c = body[i]!;
    if (c !== "\\" || i + 1 >= body.length) {
      out += c;
      continue;
    }
    const next = body[++i]!;
    out += next === "n" ? "\n" : next === "t" ? "\t" : next === "r" ? "\r" : next;
  }
  return out;
}

/** Splits at `separator` where it stands outside quotes and brackets. */
export function splitTopLevel(text: string, separator: "," | "|"): string[] {
  const items: string[] = [];
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      const past = skipQuoted(text, i);
      i = past < 0 ? text.length : past - 1;
    } else if (c === "[") {
      const close = closingBracket(text, i);
      i = close < 0 ? text.length : close;
    } else if (c === separator) {
      items.push(text.slice(from, i));
      from = i + 1;
    }
  }
  items.push(text.slice(from));
  return items;
}

export function parseLiteral(raw: string): Literal {
  const text = raw.trim();
  if (text === "") throw new PathError("empty literal");
  const first = text[0]!;
  if (first === '"' || first === "'") {
    const past = skipQuoted(text, 0);
    if (past < 0) throw new PathError("unterminated string literal starting at position 0");
    const rest = text.slice(past).trim();
    if (rest !== "") throw new PathError(`unexpected text after string literal: ${rest}`);
    return unescape(text.slice(1, past - 1));
  }
  if (first === "[") {
    const close = closingBracket(text, 0);
    if (close < 0) throw new PathError(`unterminated array literal: ${text}`);
    if (close !== text.length - 1) throw new PathError(`invalid literal: ${text}`);
    const inner = text.slice(1, close);
    return inner.trim() === "" ? [] : splitTopLevel(inner, ",").map(parseLiteral);
  }
  if (text === "true") return true;
  if (text === "false") return false;
  if (text === "null") return null;
  if (/^[+\-.\d]/.test(text)) {
    if (!NUMBER.test(text)) throw new PathError(`invalid number literal: ${text}`);
    return Number(text);
  }
  throw new PathError(`invalid literal: ${text}`);
}
