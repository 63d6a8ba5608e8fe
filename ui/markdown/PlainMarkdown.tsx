// Markdown shown as the text it is: for a text beyond the parser's bounds, while its tree is being built,
// and as the fallback of a region whose rendering failed. Line breaks and spaces stay as written.

import "./plain_markdown.css";

export function PlainMarkdown({ text, waiting = false }: { text: string; waiting?: boolean }) {
  return (
    <p className="md-plain" data-markdown-waiting={waiting ? "" : undefined}>
      {text}
    </p>
  );
}
