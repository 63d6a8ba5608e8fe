// The render time of the chat's Markdown for texts just inside and just beyond the bounds, and for a
// long ordinary note, on the real clock through React's server renderer (the same parse and tree the
// window builds, without layout; in Node the tree is built on this thread). Then the shapes whose
// pairing grows with the square of a paragraph, and others, at 4 to 64 KB: for each, whether it is
// parsed and its time, with the longest step of it on either side: the worker's longest parse (a
// block, or a chunk of a long list or table), and
// the window's longest task (reading one piece of the answer, or drawing one block, between which
// React yields). The slowest text that is parsed is printed last, beside ordinary Markdown of its size.
import type { RootContent } from "hast";
import { createElement } from "react";
import ReactMarkdown from "react-markdown";
import { renderToStaticMarkup } from "react-dom/server";

import { MarkdownText } from "../../ui/chat/MarkdownText";
import { partedBlock } from "../../ui/markdown/block_parts";
import { MARKDOWN_BOUNDS, withinMarkdownBounds } from "../../ui/markdown/markdown_bounds";
import { markdownBlocks } from "../../ui/markdown/markdown_blocks";
import { parseChunk, type ChunkParser } from "../../ui/markdown/markdown_chunk_join";
import { BlockTrees, placedCopy } from "../../ui/markdown/markdown_tree";
import { treeMessages } from "../../ui/markdown/markdown_tree_pieces";
import { createTreeSourceOnThisThread, type MarkdownTreeSource } from "../../ui/markdown/markdown_trees";
import { MarkdownTreeProvider } from "../../ui/markdown/MarkdownRegion";

const { maxChars, maxLines, maxNesting, maxRun, maxDelimiters } = MARKDOWN_BOUNDS;
const nested = (depth: number) => "- ".repeat(depth) + "x";
const indented = (depth: number) => Array.from({ length: depth }, (_, i) => "  ".repeat(i) + "- x").join("\n");
const emphasis = (pairs: number) => "*a ".repeat(pairs);
// Each repetition numbered, so that no two blocks are the same text and none is parsed only once.
const ordinary = (chars: number) => {
  const block = (n: number) =>
    `## Totals for ${n}\n\n| Form | Amount | Note |\n|---|---|---|\n| W-2 | 1,${n} | **wages** |\n| 1099-INT | ${n} | _interest_ |\n\n- first item with \`code\`\n- item ${n} with a [link](https://irs.gov)\n\n> A quoted remark about return ${n}.\n\nA paragraph of ordinary prose that goes on for a while (${n}), as notes and replies do.\n\n`;
  let text = "";
  for (let n = 0; text.length < chars; n += 1) text += block(n);
  return text.slice(0, chars);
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
  ["short list items", (n) => "- a\n".repeat(n / 4)],
  ["loose list items with code", (n) => "- item with `code`\n\n".repeat(n / 20)],
  ["a numbered list after a paragraph", (n) => "Steps:\n\n" + Array.from({ length: n / 20 }, (_, i) => `${i + 1}. step **${i}**`).join("\n")],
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

const timed = (run: () => void) => {
  const start = performance.now();
  run();
  return performance.now() - start;
};

/**
 * The longest single parse, from nothing kept: a block parsed whole, one chunk of a long list or
 * table, or what joining a block's chunks adds (the text before its list, the join itself). A chunk is
 * the most a list or table growing at its end parses again; the whole block's time is in `tree`.
 */
function longestBlock(text: string) {
  let chunks = 0;
  let longest = 0;
  const parse: ChunkParser = (kind, chunk, loose) => {
    const start = performance.now();
    const tree = parseChunk(kind, chunk, loose);
    const ms = performance.now() - start;
    chunks += ms;
    longest = Math.max(longest, ms);
    return tree;
  };
  const trees = new BlockTrees(undefined, undefined, parse);
  for (const block of markdownBlocks(text)) {
    chunks = 0;
    const ms = timed(() => trees.block(block.text, block.line, block.offset));
    longest = Math.max(longest, ms - chunks);
  }
  return longest;
}

/**
 * The window's longest task for a text answered from nothing held: reading one piece of the answer (a
 * copy as the message gives it), or one block's own render (its copy and its elements, as the region's
 * block component does; a long list's or table's frame and each of its parts), between which React
 * yields in a transition; not the DOM's commit.
 */
function longestWindowTask(text: string) {
  let longest = 0;
  for (const message of treeMessages({ id: 1, text, held: [] }, new BlockTrees())) {
    longest = Math.max(longest, timed(() => structuredClone(message)));
    for (const piece of message.pieces) {
      const block = { ...piece, children: piece.children ?? [] };
      const render = (children: RootContent[]) => () => {
        const own = { type: "root" as const, children: placedCopy({ ...block, children }) };
        ReactMarkdown({ rehypePlugins: [() => () => own], skipHtml: true, children: "" });
      };
      // A long list or table is drawn as its frame and then its parts, between which React yields.
      const parted = partedBlock(block.children);
      for (const children of parted === null ? [block.children] : [parted.frame, ...(parted.parts as RootContent[][])]) {
        longest = Math.max(longest, timed(render(children)));
      }
    }
  }
  return longest;
}

/** Each round from nothing kept: the whole as the window's thread did it, the tree alone (the worker's part). */
function medianOf(text: string) {
  const whole: number[] = [];
  const tree: number[] = [];
  const block: number[] = [];
  const task: number[] = [];
  const parsed = withinMarkdownBounds(text);
  for (let round = 0; round < rounds; round += 1) {
    whole.push(timed(() => draw(text, createTreeSourceOnThisThread())));
    tree.push(parsed ? timed(() => new BlockTrees().tree(text)) : 0);
    block.push(parsed ? longestBlock(text) : 0);
    task.push(parsed ? longestWindowTask(text) : 0);
  }
  return { ms: median(whole), treeMs: median(tree), blockMs: median(block), taskMs: median(task) };
}

/** How the text is shown: as Markdown, as plain text (beyond the bounds of a whole text), or with blocks beyond the bound of one left plain. */
function shownAs(text: string) {
  if (!withinMarkdownBounds(text)) return { parsed: false, label: "plain text" };
  const blocks = new BlockTrees().tree(text).blocks;
  const plain = blocks.filter((block) => block.plain).length;
  if (plain === 0) return { parsed: true, label: "Markdown" };
  return { parsed: plain < blocks.length, label: plain === blocks.length ? "plain text (each block beyond its bound)" : `Markdown, ${plain} of ${blocks.length} blocks as plain text` };
}

const figures = ({ ms, treeMs, blockMs, taskMs }: ReturnType<typeof medianOf>) =>
  `median ${ms.toFixed(1)} ms (tree ${treeMs.toFixed(1)} ms, longest parse ${blockMs.toFixed(1)} ms, longest window task ${taskMs.toFixed(1)} ms)`;

for (const [name, text] of cases) {
  console.log(`${name}: ${text.length} chars, ${shownAs(text).label}, ${figures(medianOf(text))}`);
}

type Slowest = { name: string; chars: number } & ReturnType<typeof medianOf>;
const none: Slowest = { name: "", chars: 0, ms: 0, treeMs: 0, blockMs: 0, taskMs: 0 };
let slowest = none;
let slowestBlock = none;
let slowestTask = none;
const ordinaryAt = new Map<number, number>();
for (const chars of [4_000, 8_000, 16_000, 32_000, 64_000]) {
  for (const [name, make] of shapes) {
    const text = make(chars);
    const { parsed, label } = shownAs(text);
    const measured = { name, chars, ...medianOf(text) };
    if (name === "ordinary Markdown") ordinaryAt.set(chars, measured.ms);
    else if (parsed && measured.ms > slowest.ms) slowest = measured;
    if (parsed && measured.blockMs > slowestBlock.blockMs) slowestBlock = measured;
    if (parsed && measured.taskMs > slowestTask.taskMs) slowestTask = measured;
    console.log(`${(chars / 1000).toFixed(0)} KB ${name}: ${label}, ${figures(measured)}`);
  }
}
// A reply as it streams: grown 256 characters at a time, each text asked for with the blocks of the
// last answer held, as the window asks; beside it, at every 25th text, its parse from nothing. Ordinary
// Markdown, and one long list (after a line of its own), whose chunks but the last are kept.
function streamed(name: string, reply: string) {
  const trees = new BlockTrees();
  let held: number[] = [];
  const step: number[] = [];
  const whole: number[] = [];
  let sentChars = 0;
  for (let end = 256, id = 1; end <= reply.length; end += 256, id += 1) {
    const text = reply.slice(0, end);
    const keys: number[] = [];
    step.push(
      timed(() => {
        for (const message of treeMessages({ id, text, held }, trees)) {
          for (const piece of message.pieces) {
            keys.push(piece.key);
            if (piece.children) sentChars += piece.chars;
          }
        }
      }),
    );
    held = keys;
    if (id % 25 === 0) whole.push(timed(() => new BlockTrees().tree(text)));
  }
  const max = (times: number[]) => Math.max(...times);
  console.log(
    `${name} streamed in ${step.length} steps: each step median ${median(step).toFixed(1)} ms, longest ${max(step).toFixed(1)} ms, ` +
      `${(sentChars / 1000).toFixed(0)} KB of blocks sent in all; its text parsed whole at each step: median ${median(whole).toFixed(1)} ms, longest ${max(whole).toFixed(1)} ms`,
  );
}
streamed("a 64 KB reply", ordinary(64_000));
streamed("a 32 KB list", "The steps:\n\n" + Array.from({ length: 1300 }, (_, i) => `- step ${i} with \`code\``).join("\n"));

const at = (s: Slowest) => `${s.name} at ${(s.chars / 1000).toFixed(0)} KB`;
console.log(`longest parse (a block, or a chunk of one) of any parsed shape: ${at(slowestBlock)}, ${slowestBlock.blockMs.toFixed(1)} ms (goal 100 ms)`);
console.log(`longest window task of any parsed shape: ${at(slowestTask)}, ${slowestTask.taskMs.toFixed(1)} ms (goal 100 ms)`);
console.log(
  `slowest parsed shape: ${at(slowest)}, ${figures(slowest)} ` +
    `(ordinary Markdown of that size ${ordinaryAt.get(slowest.chars)?.toFixed(1)} ms; goal 100 ms)`,
);
