// The render time of the chat's Markdown for texts just inside and just beyond the bounds, and for a
// long ordinary note, on the real clock through React's server renderer (the same parse and tree the
// window builds, without layout).
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";

import { MarkdownText } from "../../ui/chat/MarkdownText";
import { MARKDOWN_BOUNDS, withinMarkdownBounds } from "../../ui/markdown/markdown_bounds";

const { maxChars, maxLines, maxNesting, maxRun, maxDelimiters } = MARKDOWN_BOUNDS;
const nested = (depth: number) => "- ".repeat(depth) + "x";
const indented = (depth: number) => Array.from({ length: depth }, (_, i) => "  ".repeat(i) + "- x").join("\n");
const emphasis = (pairs: number) => "*a ".repeat(pairs);
const ordinary = (chars: number) => {
  const block = "## Totals for 2024\n\n| Form | Amount | Note |\n|---|---|---|\n| W-2 | 1,200 | **wages** |\n| 1099-INT | 35 | _interest_ |\n\n- first item with `code`\n- second item with a [link](https://irs.gov)\n\n> A quoted remark about the client's return.\n\nA paragraph of ordinary prose that goes on for a while, as notes and replies do.\n\n";
  return block.repeat(Math.ceil(chars / block.length)).slice(0, chars);
};

const cases: [string, string][] = [
  ["ordinary text, the size bound", ordinary(maxChars)],
  ["list nesting at the bound", nested(maxNesting)],
  ["list nesting beyond the bound (3,000)", nested(3000)],
  ["indented nesting at the bound", indented(maxNesting * 2)],
  ["a run of * at the bound", "*".repeat(maxRun) + "a"],
  ["100 KB of *", "*".repeat(100_000)],
  ["emphasis openers at the delimiter bound", emphasis(maxDelimiters)],
  ["empty list items at the line bound", "-\n".repeat(maxLines - 1)],
  ["list items at the line bound", "- a\n".repeat(maxLines - 1)],
  ["empty list items within the size bound", "-\n".repeat(maxChars / 2)],
  ["brackets at the delimiter bound", "[a](b) ".repeat(maxDelimiters / 4)],
];

const rounds = Number(process.argv[2] ?? 3);
for (const [name, text] of cases) {
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const start = performance.now();
    renderToStaticMarkup(createElement(MarkdownText, { content: text }));
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)]!;
  console.log(`${name}: ${text.length} chars, ${withinMarkdownBounds(text) ? "Markdown" : "plain text"}, median ${median.toFixed(1)} ms`);
}
