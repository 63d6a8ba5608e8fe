// The live preview. HTML written in the note is not rendered; links leave through the shell's URL opener
// and only for http, https and mailto; images show only from inline data, else their alternative text.
// A note beyond the parser's bounds is previewed as plain text, as it is until its tree is built away
// from the window's thread, and a failure to render the preview leaves the note as plain text beside the
// editor, which goes on working.

import { memo, type MouseEvent } from "react";
import { defaultUrlTransform, type Components } from "react-markdown";

import { openableUrl, openExternalUrl } from "../bridge";
import { isInlineImageSource } from "./export/markdown_to_html";
import { NOTE_MARKDOWN_BOUNDS } from "./markdown_bounds";
import { MarkdownRegion } from "./MarkdownRegion";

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
  return (
    <section className="markdown-preview" aria-label={label} aria-live="polite">
      <MarkdownRegion text={text} region="markdown-preview" bounds={NOTE_MARKDOWN_BOUNDS} components={components} urlTransform={urlTransform} />
    </section>
  );
});
