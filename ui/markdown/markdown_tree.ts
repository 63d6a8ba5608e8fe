// A Markdown text to the HTML tree the views draw: the one pipeline react-markdown runs (GitHub's
// extensions, HTML written in the text kept as raw nodes for the view to drop), done where the caller
// wants it, so the window's thread can leave it to a worker.

import type { Root } from "hast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

const processor = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true });

export function markdownTree(text: string): Root {
  return processor.runSync(processor.parse(text));
}
