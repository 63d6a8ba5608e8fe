// Markdown shown as the text it is: for a text beyond the parser's bounds, and as the fallback of a
// region whose rendering failed. Line breaks and spaces stay as written.

import "./plain_markdown.css";

export function PlainMarkdown({ text }: { text: string }) {
  return <p className="md-plain">{text}</p>;
}
