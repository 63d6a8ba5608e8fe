import { describe, expect, it } from "vitest";

import { markdownBlocks } from "./markdown_blocks";
import { blockWork, MAX_BLOCK_WORK } from "./markdown_block_work";
import { joinedTree, markdownTree, wholeMarkdownTree } from "./markdown_tree";

// One block between two ordinary ones, and whether that block is left as plain text. The whole-text
// bounds let each of these through; the ones marked as such are cases the bounds' own table keeps as
// Markdown, whose one block the parser takes 60 to 400 ms over (two processors, load 11 to 17).
const cases: [string, string, boolean][] = [
  ["32 KB of code spans in one paragraph", "`a` ".repeat(8000).trimEnd(), true],
  ["64 KB of addresses in one paragraph", "www.a.com ".repeat(6400).trimEnd(), true],
  ["32 KB of links written out in one paragraph", "https://irs.gov/form ".repeat(1600).trimEnd(), true],
  ["a list item holding 16 KB of code spans", "- " + "`a` ".repeat(4000) + "\n- b", true],
  ["a table row of 2,000 code spans", "| a |\n|---|\n| " + "`x` ".repeat(2000) + "|\n" + "| b |\n".repeat(600).trimEnd(), true],
  ["4,999 lines of one paragraph (the bounds' table: the most lines)", "line\n".repeat(4999).trimEnd(), true],
  ["8 KB of brackets in one paragraph (the bounds' table)", "[a] ".repeat(2000).trimEnd(), true],
  ["8 KB of links in one paragraph (the bounds' table)", "[a](b) ".repeat(1140).trimEnd(), true],
  ["5,000 escaped stars between letters (the bounds' table)", "a\\*".repeat(5000), true],
  ["2,000 intraword underscores (the bounds' table)", "file_name ".repeat(2000).trimEnd(), true],
  ["a 19 KB paragraph of prose with bold and italic words (the bounds' table)", ("word ".repeat(19) + "**bold** and _it_ ").repeat(170).trimEnd(), true],
  ["300 bold lines of one paragraph (the bounds' table)", "**Total:** 1,200 and *more*\n".repeat(300).trimEnd(), true],
  ["4 KB of code spans in one paragraph", "`a` ".repeat(1000).trimEnd(), false],
  ["8 KB of addresses in one paragraph", "www.a.com ".repeat(800).trimEnd(), false],
  ["5,000 list items, in chunks", "- a\n".repeat(5000).trimEnd(), false],
  ["a table of 2,000 rows with a bold cell in each (the bounds' table)", "| Form | Amount |\n|---|---|\n" + "| **W-2** | 1,200 |\n".repeat(2000).trimEnd(), false],
  ["100 KB of one word (the bounds' table: the most characters)", "a".repeat(100_000), false],
  ["a list indented 64 deep (the bounds' table)", Array.from({ length: 64 }, (_, i) => "  ".repeat(i) + "- x").join("\n"), false],
];

describe("the bound of the parser's work on one block", () => {
  it.each(cases)("%s", (_name, block, plain) => {
    const text = `${block}\n\n# After\n\nThe **end**.`;
    expect(markdownBlocks(text).map((b) => b.text)).toEqual([block, "# After", "The **end**."]);
    const blocks = markdownTree(text).blocks;
    expect(blocks.map((b) => b.plain === true)).toEqual([plain, false, false]);
    // The blocks after it are drawn, and the plain one's place is that of its text.
    expect(blocks.slice(1).map((b) => b.children)).toEqual(["# After", "The **end**."].map((t) => wholeMarkdownTree(t).children));
    expect(text.slice(blocks[0]!.offset, blocks[0]!.offset + blocks[0]!.chars)).toBe(block);
    if (plain) expect(blocks[0]!.children).toEqual([]);
    else expect(blocks[0]!.children).toEqual(wholeMarkdownTree(block).children);
  });

  it("is not reached by 600 headings with emphasis without blank lines (the bounds' table), each a block of its own", () => {
    const text = "## *Q1* **totals** ~~old~~\n".repeat(600).trimEnd();
    expect(blockWork(text)).toBeGreaterThan(MAX_BLOCK_WORK);
    const tree = markdownTree(text);
    expect(tree.blocks).toHaveLength(600);
    expect(tree.blocks.some((b) => b.plain)).toBe(false);
    expect(joinedTree(tree)).toEqual(wholeMarkdownTree(text));
  });

  it("is counted from the text alone, the same whatever is kept", () => {
    const half = "`a` ".repeat(1000);
    expect(blockWork(half)).toBeLessThanOrEqual(MAX_BLOCK_WORK);
    expect(blockWork(half + half)).toBeGreaterThan(MAX_BLOCK_WORK);
    expect(blockWork(half + half)).toBeCloseTo(2 * blockWork(half), -1);
    for (let round = 0; round < 2; round += 1) {
      expect(markdownTree(half).blocks[0]!.plain).toBeUndefined();
      expect(markdownTree(half + half).blocks[0]!.plain).toBe(true);
    }
  });
});
