// A text's tree as the worker sends it to the window: in pieces of about `pieceChars` of text each, so
// that no one message holds the window's thread for long as it is read, and without the trees of the
// blocks the window says it holds (a reply streaming is sent only its newest blocks).

import type { RootContent } from "hast";

import { markdownBlocks } from "./markdown_blocks";
import type { BlockTrees, MarkdownBlockTree } from "./markdown_tree";

export interface TreeQuestion {
  id: number;
  text: string;
  /** The keys of the block trees the window holds. */
  held: number[];
}

/** A block as sent: its tree, or none when the window holds it. */
export type TreePiece = Omit<MarkdownBlockTree, "children"> & { children?: RootContent[] };

export interface TreeMessage {
  id: number;
  pieces: TreePiece[];
  /** Whether this is the text's last piece. */
  done: boolean;
}

export const PIECE_CHARS = 8_000;

/** The messages answering `question`, each made as the one before it is sent. */
export function* treeMessages(question: TreeQuestion, trees: BlockTrees, pieceChars = PIECE_CHARS): Generator<TreeMessage> {
  const held = new Set(question.held);
  let pieces: TreePiece[] = [];
  let chars = 0;
  for (const block of markdownBlocks(question.text)) {
    const tree = trees.block(block.text, block.line, block.offset);
    if (held.has(tree.key)) {
      const { children: _held, ...piece } = tree;
      pieces.push(piece);
      continue;
    }
    pieces.push(tree);
    chars += tree.chars;
    if (chars >= pieceChars) {
      yield { id: question.id, pieces, done: false };
      pieces = [];
      chars = 0;
    }
  }
  yield { id: question.id, pieces, done: true };
}
