import { describe, expect, it } from "vitest";

import { markdownBlocks } from "./markdown_blocks";
import { BlockTrees, joinedTree, markdownTree, wholeMarkdownTree } from "./markdown_tree";

const fence = "```";

// Each text with the blocks it is split into: the tree joined from them must be the whole text's.
const cases: [string, string, string[]][] = [
  ["paragraphs", "One.\n\nTwo.\n\n\nThree.", ["One.", "Two.", "Three."]],
  ["headings, a quote and a table", "# T\n\n> q\n> more\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nEnd", ["# T", "> q\n> more", "| a | b |\n|---|---|\n| 1 | 2 |", "End"]],
  ["two quotes apart", "> a\n\n> b", ["> a", "> b"]],
  ["a loose list stays whole", "- a\n\n- b\n\n1. c\n\n2. d\n\nAfter", ["- a\n\n- b\n\n1. c\n\n2. d", "After"]],
  ["a tight list then a paragraph", "- a\n- b\n\nText", ["- a\n- b", "Text"]],
  ["a list item's later paragraph", "- a\n\n  still a\n\nout", ["- a\n\n  still a", "out"]],
  ["a fence with blank lines inside", `Intro\n\n${fence}js\nconst a = 1;\n\nlet b;\n${fence}\n\nAfter`, ["Intro", `${fence}js\nconst a = 1;\n\nlet b;\n${fence}`, "After"]],
  ["a fence not yet closed (a reply streaming)", `Intro\n\n${fence}\ncode\n\nmore`, ["Intro", `${fence}\ncode\n\nmore`]],
  ["a tilde fence closed only by a longer one", "~~~~\na\n~~~\n\nb\n~~~~~\n\nc", ["~~~~\na\n~~~\n\nb\n~~~~~", "c"]],
  ["a backtick line that is no fence", "``` a ` b\n\nc", ["``` a ` b", "c"]],
  ["indented code", "    code\n\n    more\n\ntext", ["    code\n\n    more", "text"]],
  ["an HTML comment across blank lines", "<!--\n\nhidden\n\n-->\n\nshown", ["<!--\n\nhidden\n\n-->", "shown"]],
  ["a pre block across blank lines", "<pre>\na\n\nb\n</pre>\n\nc", ["<pre>\na\n\nb\n</pre>", "c"]],
  ["a one-line comment", "<!-- x -->\n\ny", ["<!-- x -->", "y"]],
  ["a fence that may be the content of a list item", `- a\n  ${fence}\n  x\n\nfoo\n${fence}\nin\n\nbar\n${fence}`, [`- a\n  ${fence}\n  x\n\nfoo\n${fence}\nin\n\nbar\n${fence}`]],
  ["a fence inside HTML", `<div>\n${fence}\n</div>\n\ntext\n${fence}\ncode\n\nbar\n${fence}`, [`<div>\n${fence}\n</div>\n\ntext\n${fence}\ncode\n\nbar\n${fence}`]],
  ["a link reference defined in another block", "See [the form].\n\n[the form]: https://irs.gov", ["See [the form].\n\n[the form]: https://irs.gov"]],
  ["a footnote", "Total[^1].\n\n[^1]: Before tax.", ["Total[^1].\n\n[^1]: Before tax."]],
  ["a setext heading and a lone underline", "Title\n=====\n\n===\n\n---", ["Title\n=====", "===", "---"]],
  ["a thematic break of list markers", "a\n\n* * *\n\nb", ["a\n\n* * *", "b"]],
  ["carriage returns", "a\r\n\r\nb\r\rc", ["a", "b", "c"]],
  ["leading and trailing blank lines", "\n\n# a\n\n\n", ["# a"]],
  ["nothing", "", []],
  ["code in a quote, then a fence", `> ${fence}\n> two\n\n${fence}\nthree\n\n${fence}\n\nfour`, [`> ${fence}\n> two`, `${fence}\nthree\n\n${fence}`, "four"]],
  ["headings without blank lines before them", "# A\ntext\n## B\n- item\n### C\n> q\n#### D\n| a |\n|---|\n| 1 |\n##### E\n    code\n###### F", ["# A\ntext", "## B\n- item", "### C\n> q", "#### D\n| a |\n|---|\n| 1 |", "##### E\n    code", "###### F"]],
  ["a heading in HTML, in a fence and after a list item's lazy line", `<div>\n# in HTML\n</div>\n\n${fence}\n# in code\n${fence}\n\n- a\nlazy\n# h`, ["<div>\n# in HTML\n</div>", `${fence}\n# in code\n${fence}\n\n- a\nlazy`, "# h"]],
  ["hashes that begin no heading", "a\n#tag\n####### seven\n #", ["a\n#tag\n####### seven\n #"]],
  ["a heading after a setext underline and after an indented one", "T\n===\n# h\n  ## indented\n# last", ["T\n===", "# h\n  ## indented", "# last"]],
  ["a fence indented in a list item ends the splitting", `- x\n\n  ${fence}\n  one\n  ${fence}\n\ntwo\n\nthree`, [`- x\n\n  ${fence}\n  one\n  ${fence}\n\ntwo\n\nthree`]],
];

describe("a text's top-level blocks", () => {
  it.each(cases)("%s", (_name, text, blocks) => {
    expect(markdownBlocks(text).map((block) => block.text)).toEqual(blocks);
    for (const block of markdownBlocks(text)) {
      expect(text.slice(block.offset, block.offset + block.text.length)).toBe(block.text);
      expect(text.slice(0, block.offset).split(/\r\n|\r|\n/).length).toBe(block.line);
    }
    expect(joinedTree(markdownTree(text))).toEqual(wholeMarkdownTree(text));
  });

  it("keep each code element's place in the whole text, which tells a fence still open", () => {
    const text = `# Intro\n\nSome *words*.\n\n${fence}json\n{"a": 1}\n\n${fence}\n\nAnd \`inline\`.`;
    const codes: { line: number; offset: number | undefined }[] = [];
    const visit = (node: { type: string; tagName?: string; position?: { start: { line: number; offset?: number } }; children?: unknown[] }) => {
      if (node.tagName === "code") codes.push({ line: node.position!.start.line, offset: node.position!.start.offset });
      for (const child of node.children ?? []) visit(child as typeof node);
    };
    visit(joinedTree(markdownTree(text)));
    expect(codes).toEqual([
      { line: 5, offset: text.indexOf(fence) },
      { line: 10, offset: text.indexOf("`inline`") },
    ]);
  });

  it("are parsed once while the text grows", () => {
    const reply = Array.from({ length: 40 }, (_, i) => `## Part ${i}\n\nText of part ${i} with **bold**.`).join("\n\n");
    // The same blocks at new places: each arrives as the text before it grows by a block.
    for (let end = 100; end <= reply.length; end += 97) {
      const text = reply.slice(0, end);
      expect(joinedTree(markdownTree(text))).toEqual(wholeMarkdownTree(text));
    }
  });

  it.each([
    ["the most recent blocks", new BlockTrees(2, 1_000), ["# a", "# b", "# c"], [false, true, true]],
    ["no more text than their bound", new BlockTrees(10, 250), ["a".repeat(100), "b".repeat(100), "c".repeat(100)], [false, true, true]],
    ["the latest block however long", new BlockTrees(10, 250), ["a".repeat(100), "d".repeat(400)], [false, true]],
  ])("keep %s, and parse a block given up again under a new key", (_name, trees, texts, keptAfter) => {
    const keys = texts.map((text) => trees.block(text, 1, 0).key);
    // Asked again newest first, so that asking does not give up what is asked next.
    expect(
      texts
        .map((text, i) => [text, i] as const)
        .reverse()
        .map(([text, i]) => trees.block(text, 1, 0).key === keys[i]),
    ).toEqual([...keptAfter].reverse());
  });
});
