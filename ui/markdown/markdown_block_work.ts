// How much work the parser has with one block, counted from its text. Its time grows with the elements
// it makes and the lines it reads, so one paragraph of thousands of code spans or addresses, which the
// bounds on the whole text let through, takes it hundreds of milliseconds. The count is in steps of
// about one inline element's work (measured at 20 to 70 µs a step on two processors at load 12): each
// run of markup characters (an emphasis is two, a link three, a code span one), each address it may make
// a link of, each line and each list item's marker three times over, every four columns of a line's
// indentation, every five words and every hundred characters.

/**
 * The most work one block, or one chunk of a long list or table, may take to be parsed: 60 to 100 ms
 * on two busy processors for the costliest shapes (links, emphasis over many lines).
 */
export const MAX_BLOCK_WORK = 1_500;

const MARKUP = new Set(["`", "*", "_", "~", "[", "]", "(", ")", "<", ">", "&", "\\", "!", "|"]);
const ITEM = /[ \t>]*(?:[-+*]|\d{1,9}[.)])(?:[ \t\r\n]|$)/y;
const isSpace = (c: string | undefined) => c === undefined || c === " " || c === "\t" || c === "\n" || c === "\r";

/** The parser's work on the line of `text` from `start` to `end`. */
export function lineWork(text: string, start: number, end: number): number {
  ITEM.lastIndex = start;
  let steps = ITEM.test(text) ? 4 : 1;
  // Each level of indentation is a container the line is read through.
  let indent = start;
  while (text[indent] === " " || text[indent] === "\t") indent += 1;
  steps += (indent - start) / 4;
  let words = 0;
  for (let i = start; i < end; i += 1) {
    const c = text[i]!;
    if (MARKUP.has(c)) {
      if (i === start || !MARKUP.has(text[i - 1]!)) steps += c === "`" ? 0.5 : 1;
    } else if (c === "@" || (c === ":" && text.startsWith("//", i + 1)) || (c === "w" && (i === start || isSpace(text[i - 1])) && text.startsWith("ww.", i + 1))) {
      steps += 1;
    }
    if (!isSpace(c) && (i === start || isSpace(text[i - 1]))) words += 1;
  }
  return steps + words / 5 + (end - start) / 100;
}

/** The parser's work on `text`, in steps of about one inline element's. */
export function blockWork(text: string): number {
  let work = 0;
  for (let start = 0; start <= text.length; ) {
    const end = text.indexOf("\n", start);
    const lineEnd = end < 0 ? text.length : end;
    work += lineWork(text, start, lineEnd);
    start = lineEnd + 1;
  }
  return work;
}
