// Markdown to the HTML of an export document: GitHub-flavoured Markdown, HTML written in the Markdown
// dropped, the result cleaned by the standard safe schema, and images only from inline data. A note
// beyond the parser's bounds becomes its text, escaped, with its line breaks kept.

import rehypeSanitize, { defaultSchema, type Options as SanitizeSchema } from "rehype-sanitize";
import rehypeStringify from "rehype-stringify";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

import { NOTE_MARKDOWN_BOUNDS, withinMarkdownBounds } from "../markdown_bounds";
import { escapeHtml } from "./html_escape";

/** Whether an image source is inline data, the only kind an export document may load. */
export function isInlineImageSource(src: unknown): boolean {
  return typeof src === "string" && /^(data|blob):/i.test(src.trim());
}

const exportSchema: SanitizeSchema = {
  ...defaultSchema,
  protocols: { ...defaultSchema.protocols, src: ["data", "blob"] },
};

interface HastNode {
  type: string;
  tagName?: string;
  properties?: Record<string, unknown>;
  children?: HastNode[];
}

// The schema admits relative sources too (they carry no scheme); drop every source that is not inline data.
function keepInlineImagesOnly() {
  const visit = (node: HastNode) => {
    if (node.type === "element" && node.tagName === "img" && node.properties && !isInlineImageSource(node.properties.src)) {
      delete node.properties.src;
    }
    node.children?.forEach(visit);
  };
  return (tree: HastNode) => visit(tree);
}

const processor = unified()
  .use(remarkParse)
  .use(remarkGfm)
  .use(remarkRehype)
  .use(rehypeSanitize, exportSchema)
  .use(keepInlineImagesOnly)
  .use(rehypeStringify);

export function markdownToExportHtml(markdown: string): string {
  if (!withinMarkdownBounds(markdown, NOTE_MARKDOWN_BOUNDS)) return `<p class="md-plain">${escapeHtml(markdown)}</p>`;
  return String(processor.processSync(markdown));
}
