// Where a long list or table may be cut into texts that the parser reads alone, to be joined back
// into the one list or table the whole block gives. As one block the parser takes hundreds of
// milliseconds over a long list or table (a 32 KB list 540 ms); in chunks of a quarter of a block's
// bound of work each parse stays within that bound, and a list growing at its end (a reply streaming)
// parses only its last chunk again.
//
// A list is cut before an item that starts in the first column with the marker of the list's first
// item (the same bullet, or a number with the same delimiter): such a line begins the next item of the
// same list. Each chunk of a list but the last is read with that line after it, so that its last item
// ends as it does in the whole list (a fence left open in it, blank lines before the next item), and
// the item that line begins is dropped from its tree. A table is cut between body rows, its head and
// delimiter row written again before each chunk's rows: each row is read alone under the head.
// Whether each chunk really came out as one list or one table is checked when the chunks are joined,
// and otherwise the block is parsed whole.

import { isBlank, linesOf, type Line } from "./markdown_blocks";
import { lineWork, MAX_BLOCK_WORK } from "./markdown_block_work";

/** One chunk: its text, and what to add to the line and offset of a place in its kept part. */
export interface BlockChunk {
  text: string;
  lineShift: number;
  offsetShift: number;
  /** Whether the text ends with the first line of the next chunk's first item, which is not kept. */
  lookahead?: boolean;
}

export interface ChunkedBlock {
  kind: "list" | "table";
  /** The text before the list, parsed whole: what it holds ends at the blank line before the list. */
  head: string;
  chunks: BlockChunk[];
}

/** About how much of the parser's work goes into one chunk: a quarter of what a block may take. */
export const CHUNK_WORK = MAX_BLOCK_WORK / 4;

const BULLET_ITEM = /^([-+*])(?:[ \t]|$)/;
const ORDERED_ITEM = /^\d{1,9}([.)])(?:[ \t]|$)/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const TABLE_DELIMITER_ROW = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;

/** The marker that tells an item of the same list, or null where the line begins none. */
function itemMarker(line: string): string | null {
  if (THEMATIC_BREAK.test(line)) return null;
  const bullet = BULLET_ITEM.exec(line);
  if (bullet !== null) return bullet[1]!;
  const ordered = ORDERED_ITEM.exec(line);
  return ordered === null ? null : `1${ordered[1]!}`;
}

// Lines before a list that the list cannot belong to and that end before it, whatever they are: none
// is a list item, and none may open a fence or HTML, which may run on past a blank line.
const MAY_HOLD_A_LIST = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)|`{3}|~{3}|^[ \t]*</;

/** The line where the block's list begins: its first, or the first item after a blank line that ends what is before it. */
function listStart(lines: Line[]): number | null {
  if (itemMarker(lines[0]!.text) !== null) return 0;
  for (let index = 1; index < lines.length; index += 1) {
    const line = lines[index]!.text;
    if (itemMarker(line) !== null && isBlank(lines[index - 1]!.text)) return index;
    if (MAY_HOLD_A_LIST.test(line)) return null;
  }
  return null;
}

function listChunks(text: string, chunkWork: number): { head: string; chunks: BlockChunk[] } | null {
  const lines = linesOf(text);
  const begin = listStart(lines);
  if (begin === null || MAY_HOLD_A_LIST.test(begin === 0 ? "" : lines[0]!.text)) return null;
  const marker = itemMarker(lines[begin]!.text);
  const chunks: BlockChunk[] = [];
  let first = begin;
  let work = 0;
  for (let index = begin + 1; index < lines.length; index += 1) {
    const start = lines[first]!.start;
    const line = lines[index]!;
    const before = lines[index - 1]!;
    work += lineWork(text, before.start, before.start + before.text.length);
    if (work < chunkWork || itemMarker(line.text) !== marker) continue;
    chunks.push({ text: text.slice(start, line.start + line.text.length), lineShift: first, offsetShift: start, lookahead: true });
    first = index;
    work = 0;
  }
  if (chunks.length === 0) return null;
  chunks.push({ text: text.slice(lines[first]!.start), lineShift: first, offsetShift: lines[first]!.start });
  return { head: text.slice(0, lines[begin]!.start).trimEnd(), chunks };
}

function tableChunks(text: string, chunkWork: number): BlockChunk[] | null {
  const lines = linesOf(text);
  if (lines.length < 4 || !lines[0]!.text.includes("|") || !TABLE_DELIMITER_ROW.test(lines[1]!.text)) return null;
  const head = text.slice(0, lines[2]!.start);
  const chunks: BlockChunk[] = [];
  let first = 2;
  const cut = (end: number) => {
    const rows = text.slice(lines[first]!.start, end);
    const shift = chunks.length === 0 ? { lineShift: 0, offsetShift: 0 } : { lineShift: first - 2, offsetShift: lines[first]!.start - head.length };
    chunks.push({ text: head + rows, ...shift });
  };
  let work = 0;
  for (let index = 3; index < lines.length; index += 1) {
    const before = lines[index - 1]!;
    work += lineWork(text, before.start, before.start + before.text.length);
    if (work < chunkWork) continue;
    cut(before.start + before.text.length);
    first = index;
    work = 0;
  }
  if (chunks.length === 0) return null;
  cut(text.length);
  return chunks;
}

/** The chunks of a block that may be parsed apart, or null for a block that is parsed whole. */
export function blockChunks(text: string, chunkWork = CHUNK_WORK): ChunkedBlock | null {
  const list = listChunks(text, chunkWork);
  if (list !== null) return { kind: "list", ...list };
  const table = tableChunks(text, chunkWork);
  return table === null ? null : { kind: "table", head: "", chunks: table };
}
