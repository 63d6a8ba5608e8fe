// Markdown shown as the text it is: for a text beyond the parser's bounds, while its tree is being built,
// and as the fallback of a region whose rendering failed. Line breaks and spaces stay as written. While the
// tree is built only the text's first lines are shown, so that a long reply's plain text, which the window
// lays out at once, holds it no longer than one step of its drawing does.

import "./plain_markdown.css";

/** How much of a text waiting for its tree is shown. */
export const WAITING_CHARS = 4_000;

function head(text: string): string {
  if (text.length <= WAITING_CHARS) return text;
  const lineEnd = text.lastIndexOf("\n", WAITING_CHARS);
  return text.slice(0, lineEnd > 0 ? lineEnd : WAITING_CHARS);
}

export function PlainMarkdown({ text, waiting = false }: { text: string; waiting?: boolean }) {
  return (
    <p className="md-plain" data-markdown-waiting={waiting ? "" : undefined}>
      {waiting ? head(text) : text}
    </p>
  );
}
