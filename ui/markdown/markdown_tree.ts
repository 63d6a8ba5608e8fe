// A Markdown text to the HTML trees the views draw, done where the caller wants it, so the window's
// thread can leave it to a worker.
//
// The text is parsed block by block and each block's tree is kept under a key, so a reply as it
// streams or a note as it is typed parses only its changed blocks, and the window, which keeps the
// blocks it was sent, is sent only those. A long list or table is parsed in chunks, each kept too; a
// block that would hold the parser longer than its bound is shown as its plain text while the rest
// of the text is drawn. The positions kept on code count from the block's start.

import type { Root, RootContent } from "hast";

import { markdownBlocks } from "./markdown_blocks";
import { blockChildren, parseChunk, type ChunkParser, type ChunkTree } from "./markdown_chunk_join";
import { place, wholeMarkdownTree } from "./markdown_parse";
import { LastUsed } from "./last_used";

export { wholeMarkdownTree };

/** One block's tree, with where the block lies in its text. */
export interface MarkdownBlockTree {
  key: number;
  /** The block's first line in the whole text (1-based) and its first character's offset. */
  line: number;
  offset: number;
  /** The length of the block's text. */
  chars: number;
  children: RootContent[];
  /** Set for a block beyond the parser's bound of work for one block, shown as its plain text. */
  plain?: true;
}

/** A text's tree, as its blocks' trees in order. */
export interface MarkdownTree {
  blocks: MarkdownBlockTree[];
}

/** A copy of a block's tree for a view to change, its positions those of the whole text. */
export function placedCopy(block: Pick<MarkdownBlockTree, "children" | "line" | "offset">): RootContent[] {
  const children = structuredClone(block.children);
  if (block.line !== 1 || block.offset !== 0) for (const child of children) place(child, block.line - 1, block.offset);
  return children;
}

/** The whole tree joined from its blocks', as the parse of the whole text gives it. */
export function joinedTree(tree: MarkdownTree): Root {
  const children: RootContent[] = [];
  for (const block of tree.blocks) {
    if (block.children.length === 0) continue;
    if (children.length > 0) children.push({ type: "text", value: "\n" });
    children.push(...placedCopy(block));
  }
  return { type: "root", children };
}

/**
 * Block trees by their text, and the trees of the chunks of long lists and tables, by their text and
 * place, so that a block that grows at its end parses only its last chunk again.
 */
export class BlockTrees {
  private readonly blocks: LastUsed<{ key: number; children: RootContent[] | null }>;
  private readonly chunks: LastUsed<ChunkTree>;
  private nextKey = 1;
  constructor(
    limit = 2_000,
    // A few of the longest texts' worth: a tree is many times the size of its text.
    maxChars = 400_000,
    private readonly parse: ChunkParser = parseChunk,
  ) {
    this.blocks = new LastUsed(limit, maxChars);
    this.chunks = new LastUsed(limit, maxChars);
  }

  private readonly chunk: ChunkParser = (kind, chunk, loose) =>
    this.chunks.use(`${kind} ${loose} ${chunk.lineShift} ${chunk.offsetShift}\n${chunk.text}`, chunk.text.length, () => this.parse(kind, chunk, loose));

  /** The tree of one block, parsed unless kept. */
  block(text: string, line: number, offset: number): MarkdownBlockTree {
    const kept = this.blocks.use(text, text.length, () => ({ key: this.nextKey++, children: blockChildren(text, this.chunk) }));
    const placed = { key: kept.key, line, offset, chars: text.length };
    return kept.children === null ? { ...placed, children: [], plain: true } : { ...placed, children: kept.children };
  }

  tree(text: string): MarkdownTree {
    return { blocks: markdownBlocks(text).map((block) => this.block(block.text, block.line, block.offset)) };
  }
}

const shared = new BlockTrees();

/** The tree of `text` from this thread's kept blocks. */
export function markdownTree(text: string): MarkdownTree {
  return shared.tree(text);
}
