import { describe, expect, it } from "vitest";

import { MARKDOWN_BOUNDS, NOTE_MARKDOWN_BOUNDS, withinMarkdownBounds } from "./markdown_bounds";
import { pairingWork } from "./markdown_pairing";

const { maxChars, maxLines, maxNesting, maxRun, maxDelimiters, maxPairing } = MARKDOWN_BOUNDS;
const nestedList = (depth: number) => "- ".repeat(depth) + "x";
const indentedList = (depth: number) => Array.from({ length: depth }, (_, i) => "  ".repeat(i) + "- x").join("\n");
const inlineImage = (chars: number) => `# Scan\n\n![receipt](data:image/png;base64,${"QUJD".repeat(chars / 4)})\n`;

describe("the bounds before Markdown is parsed", () => {
  it.each([
    ["a reply with a table, lists, quotes, emphasis and code", "## Totals\n\n| Form | Amount |\n|---|---|\n| W-2 | **1,200** |\n\n- one\n  - two\n    1. three\n\n> quoted _note_ with ***both***\n\n```js\nconst a = [[1], [2]];\n```"],
    ["a separator line of eighty stars", `Before\n\n${"*".repeat(80)}\n\nAfter`],
    ["arithmetic and names with underscores", "2 * 3 * 4 = 24, file_name_with_parts and snake_case_words"],
    ["list nesting at the bound", nestedList(maxNesting)],
    ["indented nesting at the bound", indentedList(maxNesting * 2)],
    ["quote nesting at the bound", ">".repeat(maxNesting) + " deep"],
    ["emphasis nesting at the bound", "*a ".repeat(maxNesting) + "x"],
    ["a run of stars at the bound", "*".repeat(maxRun)],
    ["the most lines", "line\n".repeat(maxLines - 1)],
    ["the most delimiters", "[a] [a] [a] [a] [a]\n\n".repeat(maxDelimiters / 10)],
    ["8 KB of brackets in one paragraph", "[a] ".repeat(2000)],
    ["8 KB of links in one paragraph", "[a](b) ".repeat(1140)],
    ["the most characters", "a".repeat(maxChars)],
    ["a deep list only inside a paragraph's text", `Here is a dash - and - another - ${"- ".repeat(100)} in prose`],
    ["emphasis reopened in each paragraph", "*a\n\n".repeat(maxNesting * 4)],
    ["a long list of bold labels without a blank line", "- **Name:** Ana\n- __Form:__ W-2\n".repeat(100)],
    ["a table of 2,000 rows with a bold cell in each", "| Form | Amount |\n|---|---|\n" + "| **W-2** | 1,200 |\n".repeat(2000)],
    ["a 19 KB paragraph of prose with bold and italic words", ("word ".repeat(19) + "**bold** and _it_ ").repeat(170)],
    ["300 bold lines of one paragraph", "**Total:** 1,200 and *more*\n".repeat(300)],
    ["600 headings with emphasis", "## *Q1* **totals** ~~old~~\n".repeat(600)],
    ["5,000 escaped stars between letters", "a\\*".repeat(5000)],
    ["2,000 intraword underscores", "file_name ".repeat(2000)],
  ])("parses %s", (_name, text) => {
    expect(withinMarkdownBounds(text)).toBe(true);
  });

  it.each([
    ["a list nested 3,000 deep (6 KB)", nestedList(3000)],
    ["list nesting one past the bound", nestedList(maxNesting + 1)],
    ["ordered lists nested past the bound", "1. ".repeat(maxNesting + 1) + "x"],
    ["an indented list nested 3,000 deep", indentedList(3000)],
    ["quotes nested 3,000 deep", ">".repeat(3000) + " x"],
    ["quote and list markers mixed past the bound", "> - ".repeat(maxNesting / 2 + 1) + "x"],
    ["100 KB of stars", "*".repeat(100_000)],
    ["a run of stars one past the bound", "*".repeat(maxRun + 1)],
    ["alternating emphasis characters", "*_".repeat(maxRun)],
    ["emphasis nested past the bound", "*a _b ".repeat(maxNesting) + "c"],
    ["brackets nested past the bound", "[a ".repeat(maxNesting + 1)],
    ["one line too many", "line\n".repeat(maxLines)],
    ["one delimiter too many", "[a] [a] [a] [a] [a]\n\n".repeat(maxDelimiters / 10) + "*"],
    ["one character too many", "a".repeat(maxChars + 1)],
    // Each of these passes every other bound and once held the parser for seconds to minutes.
    ["4 KB of stars between letters", "a*".repeat(2000) + "a"],
    ["openers then 19,000 closers", "*a ".repeat(30) + "a* ".repeat(19_000)],
    ["32 KB of strike-through runs of two lengths", "x~~y~".repeat(6400)],
    ["25 KB of single and double stars", "*a**".repeat(6250)],
    ["closing underscores", "a_ ".repeat(2000)],
    ["closing brackets with nothing open", "a] ".repeat(6000)],
    ["32 KB of brackets that are no links, in one paragraph", "[a] ".repeat(8000)],
    ["16 KB of links in one paragraph", "[a](b) ".repeat(2300)],
    ["16 KB of images in one paragraph", "![a](b) ".repeat(2000)],
    ["stars between letters in one quoted paragraph", "> a*a*a*a*a*a*\n".repeat(2000)],
    ["stars between letters under a table head that is no table", "| a |\n|---|---|\n" + "a*a*a*a*a*a*\n".repeat(2000)],
    ["stars between letters after a list item's lazy table head", "- | a |\n|---|\n" + "| a*a*a*a*a*a* |\n".repeat(2000)],
  ])("shows %s as plain text", (_name, text) => {
    expect(withinMarkdownBounds(text)).toBe(false);
  });

  it("holds the pairing of one paragraph to its bound, and lets the same runs through in paragraphs of their own", () => {
    // Each closer counts the paragraph's whole length: n closers in a paragraph of 2n characters.
    const closers = Math.floor(Math.sqrt(maxPairing / 2));
    const paragraph = (n: number) => "a*".repeat(n) + "a";
    expect(pairingWork(paragraph(closers))).toBeLessThanOrEqual(maxPairing);
    expect(withinMarkdownBounds(paragraph(closers))).toBe(true);
    expect(withinMarkdownBounds(paragraph(closers * 2))).toBe(false);
    const pieces = Array.from({ length: 15 }, () => paragraph(closers / 4));
    expect(withinMarkdownBounds(pieces.join("\n\n"))).toBe(true);
    expect(withinMarkdownBounds(pieces.join("\n"))).toBe(false);
    expect(withinMarkdownBounds(pieces.join("\n\n"), { ...MARKDOWN_BOUNDS, maxPairing: maxPairing / 2 })).toBe(false);
  });

  it("lets a note carry a picture inline that a reply of the same size may not", () => {
    const note = inlineImage(500_000);
    expect(withinMarkdownBounds(note, NOTE_MARKDOWN_BOUNDS)).toBe(true);
    expect(withinMarkdownBounds(note)).toBe(false);
    expect(withinMarkdownBounds(inlineImage(NOTE_MARKDOWN_BOUNDS.maxChars), NOTE_MARKDOWN_BOUNDS)).toBe(false);
    expect(withinMarkdownBounds(nestedList(3000), NOTE_MARKDOWN_BOUNDS)).toBe(false);
  });
});
