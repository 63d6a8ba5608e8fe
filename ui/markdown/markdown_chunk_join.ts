// A block's tree, from the chunks of a long list or table joined back into the one list or table the
// whole block gives: each chunk must come out as that one list (of the same kind) or one table (with
// the same columns), or else the block is parsed whole. A list's looseness is the whole list's (each
// chunk read up to the next chunk's first line sees the blank lines between them), so a chunk that is
// tight alone in a list that is loose is turned into HTML again as loose; only the first
// chunk's list keeps its start number and the first chunk's table its head, and the places of the
// rest are moved to the block's. Each chunk is parsed on its own, so the caller may keep the chunks'
// trees and a list growing at its end (a reply streaming) parses only its last chunk again. The
// joined tree shares the chunks' nodes and changes none of them. markdown_block_chunks.test.ts parses
// each case both ways.

import type { Element, ElementContent, RootContent } from "hast";
import type { List, ListItem } from "mdast";

import { blockChunks, CHUNK_WORK, type BlockChunk, type ChunkedBlock } from "./markdown_block_chunks";
import { blockWork, MAX_BLOCK_WORK } from "./markdown_block_work";
import { htmlTree, parseMarkdown, place, wholeMarkdownTree } from "./markdown_parse";

/** A chunk's tree: the one list or table it came out as, or null where it came out as anything else. */
export type ChunkTree =
  | { kind: "list"; ordered: boolean; loose: boolean; element: Element }
  | { kind: "table"; columns: string; element: Element }
  | null;

/** Gives the tree of one chunk, `loose` asking for a list turned into HTML as loose whatever it is alone. */
export type ChunkParser = (kind: "list" | "table", chunk: BlockChunk, loose: boolean) => ChunkTree;

// As the HTML step tells it: an item without a stated spread is loose when it holds more than one block.
const itemLoose = (item: ListItem) => item.spread ?? item.children.length > 1;
const listLoose = (list: List) => Boolean(list.spread) || list.children.some(itemLoose);

/** Parses one chunk, its places moved to the block's. */
export const parseChunk: ChunkParser = (kind, chunk, loose) => {
  const tree = parseMarkdown(chunk.text);
  const [node, ...rest] = tree.children;
  if (rest.length > 0 || node?.type !== kind) return null;
  let shape: { kind: "list"; ordered: boolean; loose: boolean } | { kind: "table"; columns: string };
  if (node.type === "list") {
    shape = { kind: "list", ordered: node.ordered === true, loose: listLoose(node) };
    if (loose) node.spread = true;
  } else if (node.type === "table") {
    shape = { kind: "table", columns: `${node.children[0]?.children.length} ${node.align?.join()}` };
  } else {
    return null;
  }
  const [element, ...others] = htmlTree(tree).children;
  if (others.length > 0 || element?.type !== "element") return null;
  if (chunk.lookahead === true) {
    // The next chunk's first item, after a line break, and the line break that ends the list.
    const next = element.children[element.children.length - 2];
    if (node.children.length < 2 || next?.type !== "element" || next.tagName !== "li") return null;
    element.children.splice(-2, 2);
  }
  if (chunk.lineShift !== 0 || chunk.offsetShift !== 0) place(element, chunk.lineShift, chunk.offsetShift);
  return { ...shape, element };
};

/** Children that each begin and end with the same line break, one after another. */
function concatenated(parts: ElementContent[][]): ElementContent[] {
  return parts.flatMap((children, index) => (index === parts.length - 1 ? children : children.slice(0, -1)));
}

function joinedList(chunks: BlockChunk[], parse: ChunkParser): Element | null {
  const trees = chunks.map((chunk) => parse("list", chunk, false));
  const lists = trees.filter((tree) => tree?.kind === "list");
  if (lists.length !== trees.length || lists.some((list) => list.ordered !== lists[0]!.ordered)) return null;
  const loose = lists.some((list) => list.loose);
  const elements: Element[] = [];
  for (const [index, list] of lists.entries()) {
    const element = loose && !list.loose ? parse("list", chunks[index]!, true)?.element : list.element;
    if (element === undefined) return null;
    elements.push(element);
  }
  const first = elements[0]!;
  const taskList = elements.find((element) => element.properties.className !== undefined)?.properties.className;
  return {
    ...first,
    properties: taskList === undefined ? first.properties : { ...first.properties, className: taskList },
    children: concatenated(elements.map((element) => element.children)),
  };
}

const isBody = (child: ElementContent): child is Element => child.type === "element" && child.tagName === "tbody";

function joinedTable(chunks: BlockChunk[], parse: ChunkParser): Element | null {
  const trees = chunks.map((chunk) => parse("table", chunk, false));
  const tables = trees.filter((tree) => tree?.kind === "table");
  if (tables.length !== trees.length || tables.some((table) => table.columns !== tables[0]!.columns)) return null;
  const bodies = tables.map((table) => table.element.children.find(isBody));
  if (bodies.some((body) => body === undefined)) return null;
  const body: Element = { ...bodies[0]!, children: concatenated(bodies.map((b) => b!.children)) };
  const first = tables[0]!.element;
  return { ...first, children: first.children.map((child) => (isBody(child) ? body : child)) };
}

/** The tree of a block cut into chunks, joined from them, or null where it is to be parsed whole. */
function joinedChunks(chunked: ChunkedBlock, parse: ChunkParser): RootContent[] | null {
  const joined = chunked.kind === "list" ? joinedList(chunked.chunks, parse) : joinedTable(chunked.chunks, parse);
  if (joined === null) return null;
  if (chunked.head === "") return [joined];
  // The top level has a line break between blocks.
  return [...wholeMarkdownTree(chunked.head).children, { type: "text", value: "\n" }, joined];
}

/** The tree of a block joined from its chunks, or null where it is to be parsed whole. */
export function joinedBlock(text: string, parse: ChunkParser = parseChunk, chunkWork = CHUNK_WORK): RootContent[] | null {
  const chunked = blockChunks(text, chunkWork);
  return chunked === null ? null : joinedChunks(chunked, parse);
}

/**
 * The tree of one block, from its chunks where it has them; null for a block that would take the
 * parser longer than its bound, as a whole or in one of its chunks, and is shown as plain text.
 */
export function blockChildren(text: string, parse: ChunkParser = parseChunk): RootContent[] | null {
  const chunked = blockChunks(text);
  if (chunked !== null && [chunked.head, ...chunked.chunks.map((chunk) => chunk.text)].every((part) => blockWork(part) <= MAX_BLOCK_WORK)) {
    const joined = joinedChunks(chunked, parse);
    if (joined !== null) return joined;
  }
  return blockWork(text) <= MAX_BLOCK_WORK ? wholeMarkdownTree(text).children : null;
}
