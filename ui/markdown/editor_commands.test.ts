import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";

import { insertLink, insertTable, prefixLine, setHeading, tableMarkdown, wrapSelection } from "./editor_commands";

/** A state from a text in which "[" and "]" mark the selection, or "|" the cursor. */
function stateOf(marked: string): EditorState {
  const cursor = marked.indexOf("|");
  if (cursor >= 0) return EditorState.create({ doc: marked.replace("|", ""), selection: EditorSelection.cursor(cursor) });
  const from = marked.indexOf("[");
  const to = marked.indexOf("]") - 1;
  return EditorState.create({ doc: marked.replace("[", "").replace("]", ""), selection: EditorSelection.range(from, to) });
}

/** The text after the edit, with the selection marked the same way. */
function after(state: EditorState, spec: ReturnType<typeof setHeading>): string {
  const next = state.update(spec).state;
  const { from, to } = next.selection.main;
  const doc = next.doc.toString();
  return from === to ? `${doc.slice(0, from)}|${doc.slice(from)}` : `${doc.slice(0, from)}[${doc.slice(from, to)}]${doc.slice(to)}`;
}

describe("toolbar edits", () => {
  it.each([
    ["Intro\nSum|mary", 2, "Intro\n## Summary|"],
    ["### Old| heading", 1, "# Old heading|"],
    ["#   Spaced|", 6, "###### Spaced|"],
    ["|", 3, "### |"],
  ])("heading of %j at level %i", (text, level, expected) => {
    const state = stateOf(text);
    expect(after(state, setHeading(state, level))).toBe(expected);
  });

  it.each([
    ["a |b", "**", "a **|**b"],
    ["a [bold] b", "**", "a **[bold]** b"],
    ["[x]", "*", "*[x]*"],
    ["[old]", "~~", "~~[old]~~"],
    ["run [npm ci]", "`", "run `[npm ci]`"],
  ] as const)("wrapping %j in %s", (text, mark, expected) => {
    const state = stateOf(text);
    expect(after(state, wrapSelection(state, mark))).toBe(expected);
  });

  it.each([
    ["first\nsec|ond", "> ", "first\n> sec|ond"],
    ["it|em", "- ", "- it|em"],
    ["|", "1. ", "1. |"],
    ["to[do]", "- [ ] ", "- [ ] to[do]"],
  ] as const)("prefixing the line of %j with %j", (text, prefix, expected) => {
    const state = stateOf(text);
    expect(after(state, prefixLine(state, prefix))).toBe(expected);
  });

  it("builds a table of header, separator and body rows", () => {
    expect(tableMarkdown(2, 3)).toBe(
      "\n| Header | Header | Header |\n|--------|--------|--------|\n| Cell | Cell | Cell |\n| Cell | Cell | Cell |\n",
    );
    expect(tableMarkdown(1, 1)).toBe("\n| Header |\n|--------|\n| Cell |\n");
    const state = stateOf("Before [replaced] after");
    expect(after(state, insertTable(state, 1, 2))).toBe("Before \n| Header | Header |\n|--------|--------|\n| Cell | Cell |\n| after");
  });

  it.each([
    ["see |", "see [link text]([url])"],
    ["see [the docs] now", "see [the docs]([url]) now"],
  ])("a link over %j", (text, expected) => {
    const state = stateOf(text);
    expect(after(state, insertLink(state))).toBe(expected);
  });
});
