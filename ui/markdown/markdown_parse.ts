// The one pipeline react-markdown runs (GitHub's extensions, HTML written in the text kept as raw nodes
// for the view to drop), in its two steps, so that a block cut into chunks can be joined between them.
// Positions are kept only on code, the one element a view reads them from (to tell a block from a
// span, and a fence still open); every other node goes without, which leaves less to send and to copy.

import type { ElementContent, Root, RootContent } from "hast";
import type { Root as MdastRoot } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

const processor = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

export type HastNode = Root | RootContent | ElementContent;

/** The syntax tree of a text. */
export const parseMarkdown = (text: string): MdastRoot => processor.parse(text);

/** The HTML tree of a syntax tree, positions trimmed. */
export function htmlTree(tree: MdastRoot): Root {
  const html = processor.runSync(tree);
  trimPositions(html);
  return html;
}

/** Drops the positions no view reads, in place. */
function trimPositions(node: HastNode) {
  if (!(node.type === "element" && node.tagName === "code")) delete node.position;
  if ("children" in node) for (const child of node.children) trimPositions(child);
}

/** The tree of the whole text parsed at once. */
export const wholeMarkdownTree = (text: string): Root => htmlTree(parseMarkdown(text));

/** Moves the positions in `node` by `lines` and `offset`, in place. */
export function place(node: HastNode, lines: number, offset: number) {
  if (node.position) {
    for (const point of [node.position.start, node.position.end]) {
      point.line += lines;
      if (point.offset !== undefined) point.offset += offset;
    }
  }
  if ("children" in node) for (const child of node.children) place(child, lines, offset);
}
