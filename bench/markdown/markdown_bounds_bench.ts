// The render time of the chat's Markdown for texts just inside and just beyond the bounds, and for a
// long ordinary note, on the real clock through React's server renderer (the same parse and tree the
// window builds, without layout; in Node the tree is built on this thread). Then the shapes whose
// pairing grows with the square of a paragraph, and others, at 4 to 64 KB: for each, whether it is
// parsed and its time; the slowest text that is parsed is printed last, beside ordinary Markdown of
// its size.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";

import { MarkdownText } from "../../ui/chat/MarkdownText";
import { MARKDOWN_BOUNDS, withinMarkdownBounds } from "../../ui/markdown/markdown_bounds";
import { markdownTree } from "../../ui/markdown/markdown_tree";
import { createTreeSourceOnThisThread, type MarkdownTreeSource } from "../../ui/markdown/markdown_trees";
import { MarkdownTreeProvider } from "../../ui/markdown/MarkdownRegion";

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

const shapes: [string, (chars: number) => string][] = [
  ["stars between letters", (n) => "a*".repeat(n / 2) + "a"],
  ["openers, then closers", (n) => "*a ".repeat(30) + "a* ".repeat((n - 90) / 3)],
  ["strike-through runs of two lengths", (n) => "x~~y~".repeat(n / 5)],
  ["single and double stars", (n) => "*a**".repeat(n / 4)],
  ["closing underscores", (n) => "a_ ".repeat(n / 3)],
  ["closing brackets", (n) => "a] ".repeat(n / 3)],
  ["stars between letters, quoted lines", (n) => "> a*a*a*a*a*a*\n".repeat(n / 15)],
  ["stars between letters, list items", (n) => "- a*a*a*a*a*a*\n".repeat(n / 15)],
  ["bold lines of one paragraph", (n) => "**bold** text x\n".repeat(n / 16)],
  ["a table with bold cells", (n) => "| a | b |\n|---|---|\n" + "| **bold** text | x |\n".repeat(n / 22)],
  ["links", (n) => "[a](b) ".repeat(n / 7)],
  ["brackets", (n) => "[a] ".repeat(n / 4)],
  ["code spans", (n) => "`a` ".repeat(n / 4)],
  ["autolinks", (n) => "www.a.com ".repeat(n / 10)],
  ["ordinary Markdown", ordinary],
];

const rounds = Number(process.argv[2] ?? 3);
const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;
const draw = (text: string, source: MarkdownTreeSource) =>
  renderToStaticMarkup(createElement(MarkdownTreeProvider, { source }, createElement(MarkdownText, { content: text })));

/** Each round from nothing kept: the whole as the window's thread did it, the tree alone (the worker's part). */
function medianOf(text: string) {
  const whole: number[] = [];
  const tree: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    let start = performance.now();
    draw(text, createTreeSourceOnThisThread());
    whole.push(performance.now() - start);
    start = performance.now();
    if (withinMarkdownBounds(text)) markdownTree(text);
    tree.push(performance.now() - start);
  }
  return { ms: median(whole), treeMs: median(tree) };
}

for (const [name, text] of cases) {
  const { ms, treeMs } = medianOf(text);
  console.log(`${name}: ${text.length} chars, ${withinMarkdownBounds(text) ? "Markdown" : "plain text"}, median ${ms.toFixed(1)} ms (tree ${treeMs.toFixed(1)} ms)`);
}

let slowest = { name: "", chars: 0, ms: 0, treeMs: 0 };
const ordinaryAt = new Map<number, number>();
for (const chars of [4_000, 8_000, 16_000, 32_000, 64_000]) {
  for (const [name, make] of shapes) {
    const text = make(chars);
    const parsed = withinMarkdownBounds(text);
    const { ms, treeMs } = medianOf(text);
    if (name === "ordinary Markdown") ordinaryAt.set(chars, ms);
    else if (parsed && ms > slowest.ms) slowest = { name, chars, ms, treeMs };
    console.log(`${(chars / 1000).toFixed(0)} KB ${name}: ${parsed ? "Markdown" : "plain text"}, median ${ms.toFixed(1)} ms (tree ${treeMs.toFixed(1)} ms)`);
  }
}
console.log(
  `slowest parsed shape: ${slowest.name} at ${(slowest.chars / 1000).toFixed(0)} KB, median ${slowest.ms.toFixed(1)} ms, ` +
    `its tree ${slowest.treeMs.toFixed(1)} ms ` +
    `(ordinary Markdown of that size ${ordinaryAt.get(slowest.chars)?.toFixed(1)} ms; goal 100 ms)`,
);
