// The parser pairs emphasis, strike-through and link brackets inside one paragraph by walking back from
// each run that may close over everything before it in the paragraph, and it splices the paragraph's
// list of events at each pair it makes and after each bracket, so its time grows with (runs that may
// close, and brackets) × (length of the paragraph). This estimates that product for a whole text in one pass, so that a text whose pairing
// would hold the page for seconds is known before it is parsed. Where the estimate cannot tell how the
// parser splits the text into paragraphs it takes the longer span, so it errs towards plain text.

function classify(code: number | undefined): 0 | 1 | 2 {
  if (code === undefined) return 1;
  const c = String.fromCodePoint(code);
  if (/\s/u.test(c)) return 1;
  if (/[\p{P}\p{S}]/u.test(c)) return 2;
  return 0;
}

function codeBefore(text: string, index: number): number | undefined {
  if (index <= 0) return undefined;
  const low = text.charCodeAt(index - 1);
  if (low >= 0xdc00 && low <= 0xdfff && index >= 2) return text.codePointAt(index - 2);
  return low;
}

const STAR = 42;
const UNDERSCORE = 95;

interface Flanking {
  opens: boolean;
  closes: boolean;
}

/** Whether the delimiter run text[start, end) may open and may close, as the parser decides it. */
function flanking(text: string, start: number, end: number): Flanking {
  const marker = text.charCodeAt(start);
  const previous = codeBefore(text, start);
  const next = text.codePointAt(end);
  const before = classify(previous);
  const after = classify(next);
  const isMarker = (code: number | undefined) => code === STAR || code === UNDERSCORE;
  if (marker !== STAR && marker !== UNDERSCORE) {
    return { opens: after === 0 || (after === 2 && before !== 0), closes: before === 0 || (before === 2 && after !== 0) };
  }
  const open = after === 0 || (after === 2 && before !== 0) || isMarker(next);
  const close = before === 0 || (before === 2 && after !== 0) || isMarker(previous);
  if (marker === STAR) return { opens: open, closes: close };
  return { opens: open && (before !== 0 || !close), closes: close && (after !== 0 || !open) };
}

/** The first column of a line's content and that content's start, counting tabs to the next stop of four. */
function contentStart(text: string, start: number, end: number): { columns: number; index: number } {
  let columns = 0;
  let index = start;
  for (; index < end; index += 1) {
    const c = text[index];
    if (c === " ") columns += 1;
    else if (c === "\t") columns += 4 - (columns % 4);
    else break;
  }
  return { columns, index };
}

type LineKind = "blank" | "heading" | "item" | "other";

/** Lines that always begin a block of their own: an ATX heading, a bullet item, an item numbered 1. */
function lineKind(text: string, start: number, end: number): LineKind {
  const { columns, index } = contentStart(text, start, end);
  if (index === end) return "blank";
  if (columns >= 4) return "other";
  const c = text[index];
  const blankAt = (i: number) => i >= end || text[i] === " " || text[i] === "\t";
  if (c === "#") {
    let hashes = 0;
    while (hashes < 7 && text[index + hashes] === "#") hashes += 1;
    return hashes <= 6 && blankAt(index + hashes) ? "heading" : "other";
  }
  if ((c === "-" || c === "*" || c === "+") && blankAt(index + 1)) return "item";
  if (c === "1" && (text[index + 1] === "." || text[index + 1] === ")") && blankAt(index + 2)) return "item";
  return "other";
}

/** The cells of a table row: its text split at pipes not escaped, without the outer pipes. */
function cellCount(text: string, start: number, end: number): number {
  let line = text.slice(start, end).trim();
  if (line.startsWith("|")) line = line.slice(1);
  if (line.endsWith("|") && !line.endsWith("\\|")) line = line.slice(0, -1);
  let cells = 1;
  for (let i = 0; i < line.length; i += 1) {
    if (line[i] === "\\") i += 1;
    else if (line[i] === "|") cells += 1;
  }
  return cells;
}

function isTableDelimiterRow(text: string, start: number, end: number): boolean {
  const line = text.slice(start, end);
  return line.includes("|") && line.includes("-") && /^[ \t]{0,3}[|:\- \t]+$/.test(line);
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;

/**
 * The estimated pairing work of a text: for each paragraph, the runs of `*`, `_` and `~` that may close
 * and the `]` that find no `[` open before them, times the paragraph's length, and each `[` as a pair. A run that may both open
 * and close, of any kind, counts as a closer that walks the whole way: such runs are what the parser
 * cannot pair at once. A table's rows are
 * paired one by one, so a row after the delimiter row counts as a paragraph of its own.
 */
export function pairingWork(text: string): number {
  let work = 0;
  let spanStart = 0;
  let spanLines = 0;
  let header: { start: number; end: number } | null = null;
  // Runs that walk back over the paragraph (counted whole), and closers that find their opener at hand
  // (only the splice after the pair, measured at about an eighth of a walk).
  let closers = 0;
  let pairs = 0;
  let openBrackets = 0;
  const openers = new Map<string, number[]>();
  let inTable = false;
  const endSpan = (at: number) => {
    work += (closers + pairs / 8) * Math.max(0, at - spanStart);
    spanStart = at;
    spanLines = 0;
    closers = 0;
    pairs = 0;
    openBrackets = 0;
    openers.clear();
  };
  for (let lineStart = 0; lineStart <= text.length; ) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    const kind = lineKind(text, lineStart, lineEnd);
    if (kind === "blank") {
      endSpan(lineEnd + 1);
      inTable = false;
      lineStart = lineEnd + 1;
      continue;
    }
    if (kind !== "other") {
      endSpan(lineStart);
      inTable = false;
    } else if (inTable) {
      // A row of its own; a line without a pipe may end the table, and then it begins a paragraph.
      endSpan(lineStart);
      inTable = text.slice(lineStart, lineEnd).includes("|");
    } else if (
      spanLines === 1 &&
      header !== null &&
      isTableDelimiterRow(text, lineStart, lineEnd) &&
      cellCount(text, lineStart, lineEnd) === cellCount(text, header.start, header.end)
    ) {
      inTable = true;
      endSpan(lineStart);
    }
    if (spanLines === 0) {
      // Only a line that is nobody's continuation may head a table.
      const first = contentStart(text, lineStart, lineEnd).index;
      header = kind === "other" && text[first] !== ">" ? { start: lineStart, end: lineEnd } : null;
    }
    spanLines += 1;
    for (let i = lineStart; i < lineEnd; i += 1) {
      const c = text[i];
      if (c === "\\" && ASCII_PUNCTUATION.test(text[i + 1] ?? "")) {
        i += 1;
      } else if (c === "[") {
        // The parser splices the paragraph's events after each bracket, matched or not.
        openBrackets += 1;
        pairs += 1;
      } else if (c === "]") {
        if (openBrackets > 0) openBrackets -= 1;
        else closers += 1;
      } else if (c === "*" || c === "_" || c === "~") {
        let end = i + 1;
        while (end < lineEnd && text[end] === c) end += 1;
        const { opens, closes } = flanking(text, i, end);
        const stack = openers.get(c) ?? [];
        // Only a run that can do one thing meets a run of its own length the way ordinary emphasis does.
        if (closes && !opens && stack.length > 0 && stack[stack.length - 1] === end - i) {
          stack.pop();
          pairs += 1;
        } else if (closes) {
          closers += 1;
        } else if (opens) {
          stack.push(end - i);
          openers.set(c, stack);
        }
        i = end - 1;
      }
    }
    if (kind === "heading") endSpan(lineEnd + 1);
    lineStart = lineEnd + 1;
  }
  endSpan(text.length);
  return work;
}
