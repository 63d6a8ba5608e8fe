import { describe, expect, it } from "vitest";

import { blockChunks, CHUNK_WORK } from "./markdown_block_chunks";
import { blockWork } from "./markdown_block_work";
import { joinedBlock, parseChunk, type ChunkParser } from "./markdown_chunk_join";
import { BlockTrees, joinedTree, wholeMarkdownTree } from "./markdown_tree";

const fence = "```";

// Each block with whether it is cut and its chunks join into its one list or table, or it is cut but
// a chunk came out as something else, or it is not cut. Cut wherever a cut may fall: the tree must be
// the whole block's whichever it is.
type Outcome = "joined" | "parsed whole" | "not cut";
const cases: [string, string, Outcome][] = [
  ["a tight list", "- a\n- b\n- c", "joined"],
  ["a blank line between items", "- a\n\n- b\n- c", "joined"],
  ["a blank line between the last two items", "- a\n- b\n\n- c", "joined"],
  ["an item of two paragraphs", "- a\n- b\n\n  more\n- c", "joined"],
  ["a loose list whose every cut is at a blank line", "- a\n\n- b\n\n- c", "joined"],
  ["a nested list before a blank line", "- a\n  - b\n\n- c\n- d", "joined"],
  ["indented code before a blank line", "-     code\n\n- b\n- c", "joined"],
  ["nested lists", "- a\n  - a1\n  - a2\n- b\n  1. b1\n  2. b2\n- c", "joined"],
  ["a nested list loose inside a tight one", "- a\n  - a1\n\n  - a2\n- b", "joined"],
  ["items with code fences", `- a\n  ${fence}js\n  const a = 1;\n\n  let b;\n  ${fence}\n- b\n  ${fence}\n  x\n  ${fence}`, "joined"],
  ["an item's fence left open at the cut", `- a\n  ${fence}\n  x\n- b`, "joined"],
  ["an item's fence left open across a blank line", `- a\n  ${fence}\n  x\n\n- b\n- c`, "joined"],
  ["an item's HTML comment left open", "- <!--\n  x\n- b\n- c", "joined"],
  ["an ordered list with a start", "7. a\n8. b\n9. c", "joined"],
  ["an ordered list that numbers past nine", "8. a\n9. b\n10. c\n11. d", "joined"],
  ["an ordered list with parentheses", "1) a\n2) b\n3) c", "joined"],
  ["two ordered lists by their delimiters", "1. a\n2. b\n1) c\n2) d", "parsed whole"],
  ["two bullet lists by their markers", "- a\n- b\n* c\n* d", "parsed whole"],
  ["a thematic break of dashes", "- a\n- - -\n- b", "parsed whole"],
  ["task items", "- [ ] a\n- [x] b\n- c", "joined"],
  ["a task item only after the cut", "- a\n- b\n- [x] c", "joined"],
  ["a lazy line", "- a\nlazy\n- b", "joined"],
  ["empty items", "-\n-\n- a\n-", "joined"],
  ["a heading after the list", "- a\n- b\n# h", "parsed whole"],
  ["HTML that swallows items", "- a\n<div>\n- b\n</div>", "parsed whole"],
  ["an underline after an item, which the item's paragraph takes", "- a\n- b\n===", "joined"],
  ["a quote after an item's quote", "- > q\n> not lazy\n- b", "parsed whole"],
  ["a lazy line of an item's quote", "- > q\nlazy\n- b", "joined"],
  ["a table in an item", "- | a |\n  |---|\n  | 1 |\n- b", "joined"],
  ["code spans in items", "- `a`\n- b `c`\n- `d`", "joined"],
  ["a paragraph and a heading before the list", "# Steps\nAs `follows`:\n\n1. a\n2. `b`\n3. c", "joined"],
  ["indented code before the list", "Intro\n\n    code\n\n- a\n- b", "joined"],
  ["a quote before the list", "> q\n\n- a\n- b", "joined"],
  ["a fence before the list", `${fence}\n- x\n\n- y\n${fence}\n\n- a\n- b`, "not cut"],
  ["HTML before the list", "<div>\n\n- x\n\n</div>\n\n- a\n- b", "not cut"],
  ["an indented item before the list", "Intro\n   - x\n\n- a\n- b", "not cut"],
  ["carriage returns", "- a\r\n- `b`\r\n- c", "joined"],
  ["a table", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |", "joined"],
  ["an aligned table", "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |", "joined"],
  ["escaped pipes", "| a | b |\n|---|---|\n| x \\| y | 2 |\n| 3 | 4 \\|\n| 5 | 6 |", "joined"],
  ["inline code holding a pipe", "| a | b |\n|---|---|\n| `x|y` | 2 |\n| `x\\|y` | 3 |\n| 4 | `z` |", "joined"],
  ["rows short of and past the head's cells", "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |\n| 4 | 5 |", "joined"],
  ["a table without outer pipes", "a | b\n--|--\n1 | 2\n3 | 4", "joined"],
  ["a row without a pipe", "| a |\n|---|\n| 1 |\nplain line\n| 2 |", "joined"],
  ["a quote that ends the table", "| a |\n|---|\n| 1 |\n> q\n| 2 |", "parsed whole"],
  ["a head that no delimiter row matches", "| a | b |\n|---|\n| 1 |\n| 2 |", "parsed whole"],
  ["code and HTML in rows", "| a |\n|---|\n| `b` |\n| <b>c</b> |\n| `d` |", "joined"],
  ["a table with carriage returns", "| a |\r\n|---|\r\n| `1` |\r\n| 2 |", "joined"],
];

// The block's tree from its chunks, each chunk parsed once and counted.
function countedParser() {
  const parsed: string[] = [];
  const parse: ChunkParser = (kind, chunk, loose) => (parsed.push(chunk.text), parseChunk(kind, chunk, loose));
  return { parsed, parse };
}

describe("a long list or table parsed in chunks", () => {
  it.each(cases)("%s", (_name, text, outcome) => {
    expect(blockChunks(text, 1) === null).toBe(outcome === "not cut");
    const joined = joinedBlock(text, parseChunk, 1);
    expect(joined === null ? (outcome === "joined" ? "parsed whole" : outcome) : "joined").toBe(outcome);
    if (joined !== null) expect(joined).toEqual(wholeMarkdownTree(text).children);
  });

  it.each([
    ["5,000 list items", "- a\n".repeat(5000)],
    ["a 32 KB list of emphasis", "- a*a*a*a*a*a*\n".repeat(2200)],
    ["a loose list", "- item with `code`\n\n".repeat(1000)],
    ["an ordered list from 3", Array.from({ length: 1500 }, (_, i) => `${i + 3}. item **${i}**`).join("\n")],
    ["a list loose only near its end", "- a\n".repeat(2000) + "- b\n\n  more\n"],
    ["a 32 KB table", "| a | b |\n|:--|--:|\n" + "| **bold** text | `x` |\n".repeat(1500)],
    ["a list between paragraphs", "Before.\n\n" + "- [ ] task `a`\n".repeat(800) + "\nAfter."],
  ])("%s, as the whole text's tree", (_name, text) => {
    const { parsed, parse } = countedParser();
    const tree = new BlockTrees(undefined, undefined, parse).tree(text);
    expect(joinedTree(tree)).toEqual(wholeMarkdownTree(text));
    // Its list or table came from chunks, not from a whole parse after a chunk failed.
    expect(parsed.length).toBeGreaterThan(blockWork(text) / CHUNK_WORK / 2);
  });

  it("parse only the last chunk again as a list grows at its end", () => {
    const trees = new BlockTrees();
    const list = Array.from({ length: 800 }, (_, i) => `- item ${i} with \`code\``).join("\n");
    const before = trees.block(list, 1, 0).children[0]!;
    const grown = trees.block(`${list}\n- one more`, 1, 0).children[0]!;
    expect([grown]).toEqual(wholeMarkdownTree(`${list}\n- one more`).children);
    const items = (node: typeof before) => (node.type === "element" ? node.children.filter((child) => child.type === "element") : []);
    const [old, now] = [items(before), items(grown)];
    expect(now).toHaveLength(old.length + 1);
    // The items of every chunk but the last are the very nodes parsed before.
    const shared = now.filter((item, index) => item === old[index]).length;
    expect(shared).toBeGreaterThan(old.length / 2);
    expect(shared).toBeLessThan(old.length);
  });
});
