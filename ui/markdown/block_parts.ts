// A long list or table drawn in parts: the window draws a block's elements at once, and one list of
// thousands of items took it 181 ms (two busy processors). Its items (or its body's rows) are drawn
// as parts of a few hundred each inside the one list or table, between which React yields as it draws
// in a transition; each part is drawn from its own copy, so a long list costs no one copy of it all.

import type { Element, ElementContent, RootContent } from "hast";

/** How many items or rows one part holds. */
export const PART_SIZE = 200;

/** The element that stands in a block's frame where its parts are drawn. */
export const PARTS_TAG = "md-parts";

export interface PartedBlock {
  /** The block's children, the long list's items or the table's rows left out for the parts' place. */
  frame: RootContent[];
  parts: ElementContent[][];
}

const isElement = (node: RootContent | ElementContent, tag?: string): node is Element =>
  node.type === "element" && (tag === undefined || node.tagName === tag);

function partsOf(children: ElementContent[], tag: string, size: number): ElementContent[][] {
  const parts: ElementContent[][] = [[]];
  let count = 0;
  for (const child of children) {
    if (isElement(child, tag) && count === size) {
      parts.push([]);
      count = 0;
    }
    if (isElement(child, tag)) count += 1;
    parts[parts.length - 1]!.push(child);
  }
  return parts;
}

const placeholder: Element = { type: "element", tagName: PARTS_TAG, properties: {}, children: [] };

/** The block's first list or table with more than `size` items or rows, cut into parts; null where it has none. */
export function partedBlock(children: RootContent[], size = PART_SIZE): PartedBlock | null {
  for (const [index, child] of children.entries()) {
    if (!isElement(child)) continue;
    let holder: Element | undefined;
    let tag = "li";
    if (child.tagName === "ul" || child.tagName === "ol") holder = child;
    else if (child.tagName === "table") {
      holder = child.children.find((c): c is Element => isElement(c, "tbody"));
      tag = "tr";
    }
    if (holder === undefined || holder.children.filter((c) => isElement(c, tag)).length <= size) continue;
    // Rows go without the line breaks between them, which a table's drawing leaves out.
    const held = tag === "tr" ? holder.children.filter((c) => isElement(c)) : holder.children;
    const parts = partsOf(held, tag, size);
    const frameHolder: Element = { ...holder, children: [placeholder] };
    const framed: Element = holder === child ? frameHolder : { ...child, children: child.children.map((c) => (c === holder ? frameHolder : c)) };
    return { frame: children.map((c, i) => (i === index ? framed : c)), parts };
  }
  return null;
}
