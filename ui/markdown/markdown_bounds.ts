// The Markdown parser recurses once per level of nesting and spends time on every delimiter it has to
// pair, in a paragraph time that grows with its square, so outside text (model replies, release notes, a
// pasted note) can freeze the page or overflow the stack before a single element is drawn. One linear scan decides first whether a text is rendered
// as Markdown at all; beyond any of these bounds it is shown as plain text. No real document comes
// near them.

export interface MarkdownBounds {
  /** Characters in the whole text. */
  maxChars: number;
  /** Lines: every line may open a block, and a long list costs more than its length suggests. */
  maxLines: number;
  /**
   * Levels open at once: block containers opening one line (quote markers, list markers, each four
   * columns of leading indentation), and emphasis and brackets open inside one paragraph.
   */
  maxNesting: number;
  /** Consecutive delimiter characters (emphasis, brackets, code ticks, angle brackets, pipes). */
  maxRun: number;
  /** Delimiter characters in the whole text: the parser pairs each of them. */
  maxDelimiters: number;
  /** The work of pairing emphasis and brackets, as `pairingWork` estimates it: it grows with the square of a paragraph. */
  maxPairing: number;
}

export const MARKDOWN_BOUNDS: MarkdownBounds = {
  maxChars: 100_000,
  maxLines: 5_000,
  maxNesting: 32,
  maxRun: 256,
  maxDelimiters: 20_000,
  maxPairing: 3_000_000,
};

/**
 * A note may carry its pictures inline as data addresses, long single tokens that cost the parser
 * little; the bounds on lines, nesting and delimiters hold its structure as they hold a reply's.
 */
export const NOTE_MARKDOWN_BOUNDS: MarkdownBounds = { ...MARKDOWN_BOUNDS, maxChars: 1_000_000 };

import { pairingWork } from "./markdown_pairing";

const DELIMITERS = new Set(["*", "_", "~", "`", "[", "]", "(", ")", "<", ">", "!", "|", "\\"]);

function isBlank(c: string | undefined): boolean {
  return c === undefined || c === " " || c === "\t" || c === "\n" || c === "\r";
}

/** How many block containers open the line that starts at `start` and ends before `end`. */
function lineNesting(text: string, start: number, end: number): number {
  let columns = 0;
  let i = start;
  for (; i < end; i += 1) {
    const c = text[i];
    if (c === " ") columns += 1;
    else if (c === "\t") columns += 4 - (columns % 4);
    else break;
  }
  let markers = 0;
  while (i < end) {
    const c = text[i]!;
    if (c === " " || c === "\t") {
      i += 1;
    } else if (c === ">" || ((c === "-" || c === "*" || c === "+") && isBlank(text[i + 1]))) {
      markers += 1;
      i += 1;
    } else {
      let digits = 0;
      while (digits < 10 && i + digits < end && text[i + digits]! >= "0" && text[i + digits]! <= "9") digits += 1;
      const after = text[i + digits];
      if (digits === 0 || digits > 9 || (after !== "." && after !== ")") || !isBlank(text[i + digits + 1])) break;
      markers += 1;
      i += digits + 1;
    }
  }
  return markers + Math.floor(columns / 4);
}

function isPunctuation(c: string | undefined): boolean {
  return c !== undefined && /[\p{P}\p{S}]/u.test(c);
}

const EMPHASIS = new Set(["*", "_", "~"]);

/**
 * Whether the text may be parsed as Markdown; otherwise it is shown as it stands. Inline nesting is
 * counted as the parser would open it: an emphasis run that can only open (text after it, a space or
 * punctuation before it) opens as many levels as it is long, one that can only close closes as many, a
 * bracket opens or closes one, and a blank line ends the paragraph and everything open in it.
 */
export function withinMarkdownBounds(text: string, bounds: MarkdownBounds = MARKDOWN_BOUNDS): boolean {
  if (text.length > bounds.maxChars) return false;
  let delimiters = 0;
  let run = 0;
  let inline = 0;
  let lineStart = 0;
  let lineHasText = false;
  let lines = 1;
  for (let i = 0; i <= text.length; i += 1) {
    const c = text[i];
    if (c === "\n" || c === undefined) {
      if (lineNesting(text, lineStart, i) > bounds.maxNesting) return false;
      if (c === "\n" && ++lines > bounds.maxLines) return false;
      if (!lineHasText) inline = 0;
      lineStart = i + 1;
      lineHasText = false;
      run = 0;
      continue;
    }
    if (!isBlank(c)) lineHasText = true;
    if (!DELIMITERS.has(c)) {
      run = 0;
      continue;
    }
    delimiters += 1;
    run += 1;
    if (run > bounds.maxRun || delimiters > bounds.maxDelimiters) return false;
    // An escaped character opens nothing.
    if (c === "\\" && text[i + 1] !== undefined && DELIMITERS.has(text[i + 1]!)) {
      i += 1;
      delimiters += 1;
      run += 1;
      if (run > bounds.maxRun || delimiters > bounds.maxDelimiters) return false;
      continue;
    }
    if (c === "[") inline += 1;
    else if (c === "]") inline = Math.max(0, inline - 1);
    else if (EMPHASIS.has(c) && text[i + 1] !== c) {
      let first = i;
      while (first > 0 && text[first - 1] === c) first -= 1;
      const before = text[first - 1];
      const after = text[i + 1];
      const opens = !isBlank(after) && (isBlank(before) || isPunctuation(before));
      const closes = !isBlank(before) && (isBlank(after) || isPunctuation(after));
      if (opens && !closes) inline += i - first + 1;
      else if (closes && !opens) inline = Math.max(0, inline - (i - first + 1));
    }
    if (inline > bounds.maxNesting) return false;
  }
  return pairingWork(text) <= bounds.maxPairing;
}
