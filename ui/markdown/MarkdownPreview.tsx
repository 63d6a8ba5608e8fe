// The live preview. HTML written in the note is not rendered; links leave through the shell's URL opener
// and only for http, https and mailto; images show only from inline data, else their alternative text.
// A note beyond the parser's bounds is previewed as plain text, and a failure to render the preview
// leaves the note as plain text beside the editor, which goes on working.

import { memo, useMemo, type MouseEvent } from "react";
import ReactMarkdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";

import { openableUrl, openExternalUrl } from "../bridge";
import { RenderBoundary } from "../core/ui/render_boundary";
import { isInlineImageSource } from "./export/markdown_to_html";
import { NOTE_MARKDOWN_BOUNDS, withinMarkdownBounds } from "./markdown_bounds";
import { PlainMarkdown } from "./PlainMarkdown";

function openOutside(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  event.preventDefault();
  if (href) void openExternalUrl(href);
}

const components: Components = {
  a: ({ href, children }) =>
    openableUrl(href) !== null ? (
      <a href={href} target="_blank" rel="noopener noreferrer" onClick={(event) => openOutside(event, href)}>
        {children}
      </a>
    ) : (
      <span className="preview-dead-link">{children}</span>
    ),
  img: ({ src, alt }) => (isInlineImageSource(src) ? <img src={src} alt={alt ?? ""} /> : <span className="preview-image-alt">{alt}</span>),
};

const urlTransform = (url: string, key: string) => (key === "src" && isInlineImageSource(url) ? url : defaultUrlTransform(url));

export const MarkdownPreview = memo(function MarkdownPreview({ text, label }: { text: string; label: string }) {
  const parse = useMemo(() => withinMarkdownBounds(text, NOTE_MARKDOWN_BOUNDS), [text]);
  const plain = <PlainMarkdown text={text} />;
  return (
    <section className="markdown-preview" aria-label={label} aria-live="polite">
      {parse ? (
        <RenderBoundary region="markdown-preview" fallback={plain} resetKey={text}>
          <ReactMarkdown remarkPlugins={[remarkGfm]} components={components} urlTransform={urlTransform}>
            {text}
          </ReactMarkdown>
        </RenderBoundary>
      ) : (
        plain
      )}
    </section>
  );
});
