// A text's top-level blocks, each of which the parser reads the same alone as within the whole: a
// block begins at a line that starts in the first column after a blank line, outside a fenced code
// block or an HTML block that runs across blank lines, and that is not a list item (which may belong
// to the list before it), and at a heading in the first column, blank line before it or not, unless
// HTML may have begun since the last blank line. Such a line ends every container before it. A text with a link reference or
// footnote definition is one block, since its definitions reach across blocks. Where it cannot be told
// whether a fence or an HTML block is open at the top level (one indented as a list item's content
// may be, or one inside other HTML), the rest of the text is one block. Parsing block by block lets a
// growing text (a reply as it streams, a note as it is typed) parse only the blocks that changed.
// Measured (bench/markdown, a 64 KB reply streamed in 250 steps): 3.7 ms a step against 282 ms when
// the parser reads each step's text whole. The splitting is the parser's rule read a second time, so
// markdown_blocks.test.ts parses every case both ways and a new case of the splitting needs a row there.

export interface MarkdownBlock {
  /** The block's text, without the blank lines after it. */
  text: string;
  /** Its first character's offset in the whole text, and its first line (1-based). */
  offset: number;
  line: number;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const HEADING = /^#{1,6}(?:[ \t]|$)/;
// The HTML blocks that a blank line does not end, with the text that ends each.
const HTML_BLOCKS: [RegExp, RegExp][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

export const isBlank = (line: string) => /^[ \t]*$/.test(line);

export interface Line {
  text: string;
  start: number;
  /** Where the next line starts. */
  next: number;
}

/** The text's lines, each with where it starts and where the next one does. */
export function linesOf(text: string): Line[] {
  const lines: Line[] = [];
  const ending = /\r\n|\r|\n/g;
  let start = 0;
  for (let match = ending.exec(text); match !== null; match = ending.exec(text)) {
    lines.push({ text: text.slice(start, match.index), start, next: match.index + match[0].length });
    start = match.index + match[0].length;
  }
  lines.push({ text: text.slice(start), start, next: text.length });
  return lines;
}

export function markdownBlocks(text: string): MarkdownBlock[] {
  if (text.includes("]:")) return [{ text, offset: 0, line: 1 }];
  const lines = linesOf(text);
  const blocks: MarkdownBlock[] = [];
  let first = 0;
  // The end of the last line of the block being gathered that is not blank.
  let end = 0;
  let fence: { marker: string; length: number } | null = null;
  let htmlEnd: RegExp | null = null;
  let afterBlank = false;
  // Lines after one that may begin HTML, up to a blank line: a fence there may be the HTML's text.
  let maybeHtml = false;
  for (const [index, line] of lines.entries()) {
    const startsBlock = afterBlank ? !isBlank(line.text) && !/^[ \t]/.test(line.text) && !LIST_ITEM.test(line.text) : index > first && !maybeHtml && HEADING.test(line.text);
    if (fence === null && htmlEnd === null && startsBlock) {
      blocks.push({ text: text.slice(lines[first]!.start, end), offset: lines[first]!.start, line: first + 1 });
      first = index;
    }
    afterBlank = isBlank(line.text);
    if (!afterBlank) end = line.start + line.text.length;
    if (fence !== null) {
      const close = FENCE.exec(line.text);
      if (close !== null && close[1]![0] === fence.marker && close[1]!.length >= fence.length && isBlank(close[2]!)) fence = null;
      continue;
    }
    if (htmlEnd !== null) {
      if (htmlEnd.test(line.text)) htmlEnd = null;
      continue;
    }
    const open = FENCE.exec(line.text);
    const isFence = open !== null && !(open[1]![0] === "`" && open[2]!.includes("`"));
    const html = HTML_BLOCKS.find(([start]) => start.test(line.text));
    if ((isFence || html !== undefined) && (maybeHtml || /^[ \t]/.test(line.text))) {
      end = text.length;
      break;
    }
    maybeHtml = (maybeHtml || /^ {0,3}</.test(line.text)) && !afterBlank;
    if (isFence) fence = { marker: open![1]![0]!, length: open![1]!.length };
    else if (html !== undefined && !html[1].test(line.text.replace(html[0], ""))) htmlEnd = html[1];
  }
  blocks.push({ text: text.slice(lines[first]!.start, end), offset: lines[first]!.start, line: first + 1 });
  return blocks.filter((block) => block.text.length > 0);
}
