// A Markdown text to the HTML trees the views draw: the one pipeline react-markdown runs (GitHub's
// extensions, HTML written in the text kept as raw nodes for the view to drop), done where the caller
// wants it, so the window's thread can leave it to a worker.
//
// The text is parsed block by block and each block's tree is kept under a key, so a reply as it
// streams or a note as it is typed parses only its changed blocks, and the window, which keeps the
// blocks it was sent, is sent only those. Positions are kept only on code, the one element a view reads
// them from (to tell a block from a span, and a fence still open), and they count from the block's
// start; every other node goes without, which leaves less to send and to copy.

import type { ElementContent, Root, RootContent } from "hast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

import { markdownBlocks } from "./markdown_blocks";

const processor = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

/** One block's tree, with where the block lies in its text. */
export interface MarkdownBlockTree {
  key: number;
  /** The block's first line in the whole text (1-based) and its first character's offset. */
  line: number;
  offset: number;
  /** The length of the block's text. */
  chars: number;
  children: RootContent[];
}

/** A text's tree, as its blocks' trees in order. */
export interface MarkdownTree {
  blocks: MarkdownBlockTree[];
}

type Node = Root | RootContent | ElementContent;

/** Drops the positions no view reads, in place. */
function trimPositions(node: Node) {
  if (!(node.type === "element" && node.tagName === "code")) delete node.position;
  if ("children" in node) for (const child of node.children) trimPositions(child);
}

/** The tree of the whole text parsed at once, positions trimmed as the blocks' are. */
export function wholeMarkdownTree(text: string): Root {
  const tree = processor.runSync(processor.parse(text));
  trimPositions(tree);
  return tree;
}

/** Moves the positions in `node` from the block's start to the whole text's, in place. */
function place(node: Node, lines: number, offset: number) {
  if (node.position) {
    for (const point of [node.position.start, node.position.end]) {
      point.line += lines;
      if (point.offset !== undefined) point.offset += offset;
    }
  }
  if ("children" in node) for (const child of node.children) place(child, lines, offset);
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

/** Block trees by their text, the least recently used given up first. */
export class BlockTrees {
  private readonly blocks = new Map<string, { key: number; children: RootContent[] }>();
  private chars = 0;
  private nextKey = 1;
  constructor(
    private readonly limit = 2_000,
    // A few of the longest texts' worth: a tree is many times the size of its text.
    private readonly maxChars = 400_000,
  ) {}

  /** The tree of one block, parsed unless kept. */
  block(text: string, line: number, offset: number): MarkdownBlockTree {
    let kept = this.blocks.get(text);
    if (kept !== undefined) {
      this.blocks.delete(text);
    } else {
      kept = { key: this.nextKey++, children: wholeMarkdownTree(text).children };
      this.chars += text.length;
    }
    this.blocks.set(text, kept);
    while (this.blocks.size > 1 && (this.blocks.size > this.limit || this.chars > this.maxChars)) {
      const oldest = this.blocks.keys().next().value!;
      this.blocks.delete(oldest);
      this.chars -= oldest.length;
    }
    return { key: kept.key, line, offset, chars: text.length, children: kept.children };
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
