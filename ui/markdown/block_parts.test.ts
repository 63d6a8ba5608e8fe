import type { Element, RootContent } from "hast";
import { describe, expect, it } from "vitest";

import { PART_SIZE, PARTS_TAG, partedBlock } from "./block_parts";
import { markdownTree } from "./markdown_tree";

const items = (n: number) => Array.from({ length: n }, (_, i) => `- item ${i}`).join("\n");
const rows = (n: number) => "| a |\n|---|\n" + Array.from({ length: n }, (_, i) => `| ${i} |`).join("\n");
const tags = (nodes: RootContent[]) => nodes.filter((n): n is Element => n.type === "element").map((n) => n.tagName);

// Each block with the parts its list's items or its table's rows are drawn in (0: drawn whole).
const cases: [string, string, number][] = [
  ["a list at the size of a part", items(PART_SIZE), 0],
  ["a list one item longer", items(PART_SIZE + 1), 2],
  ["a list of 1,000 items after a heading", `# Items\n\n${items(1000)}`, 5],
  ["a table of 450 rows", rows(450), 3],
  ["a list of short lists", Array.from({ length: 300 }, (_, i) => `- ${i}\n  - a\n  - b`).join("\n"), 2],
];

describe("a long list or table drawn in parts", () => {
  it.each(cases)("%s", (_name, text, count) => {
    const children = markdownTree(text).blocks.flatMap((block) => block.children);
    const parted = partedBlock(children);
    expect(parted?.parts.length ?? 0).toBe(count);
    if (parted === null) return;
    // The parts hold every item or row once, in order, and the frame holds the rest with their place marked.
    const holder = (nodes: RootContent[]) => {
      const top = nodes.find((n): n is Element => n.type === "element" && n.tagName !== "h1")!;
      return top.tagName === "table" ? top.children.find((c): c is Element => c.type === "element" && c.tagName === "tbody")! : top;
    };
    const whole = holder(children).children.filter((c) => c.type === "element");
    expect(parted.parts.flat().filter((c) => c.type === "element")).toEqual(whole);
    expect(parted.parts.slice(0, -1).every((part) => part.filter((c) => c.type === "element").length === PART_SIZE)).toBe(true);
    expect(tags(holder(parted.frame).children)).toEqual([PARTS_TAG]);
    expect(tags(parted.frame)).toEqual(tags(children));
    // The kept tree is not changed.
    expect(holder(children).children.filter((c) => c.type === "element")).toHaveLength(whole.length);
  });
});
