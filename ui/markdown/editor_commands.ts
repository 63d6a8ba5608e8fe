// The toolbar's edits of the Markdown source, each on the main selection.

import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";

export type InlineMark = "**" | "*" | "~~" | "`";
export type LinePrefix = "> " | "- " | "1. " | "- [ ] ";

/** Replaces the line's leading "#" marks and blanks by the level's marks; the cursor goes to the line end. */
export function setHeading(state: EditorState, level: number): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const rest = line.text.replace(/^#*\s*/, "");
  const text = `${"#".repeat(level)} ${rest}`;
  return { changes: { from: line.from, to: line.to, insert: text }, selection: EditorSelection.cursor(line.from + text.length) };
}

/** Puts the mark on both sides; an empty selection leaves the cursor between them, else the text stays selected. */
export function wrapSelection(state: EditorState, mark: InlineMark): TransactionSpec {
  const { from, to } = state.selection.main;
  const selected = state.sliceDoc(from, to);
  const start = from + mark.length;
  return {
    changes: { from, to, insert: `${mark}${selected}${mark}` },
    selection: EditorSelection.range(start, start + selected.length),
  };
}

/** Inserts the prefix at the start of the current line; the cursor moves along with its text. */
export function prefixLine(state: EditorState, prefix: LinePrefix): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const { anchor, head } = state.selection.main;
  return {
    changes: { from: line.from, insert: prefix },
    selection: EditorSelection.range(anchor + prefix.length, head + prefix.length),
  };
}

export function tableMarkdown(rows: number, cols: number): string {
  const row = (word: string) => `| ${Array.from({ length: cols }, () => word).join(" | ")} |`;
  const separator = `|${Array.from({ length: cols }, () => "--------").join("|")}|`;
  const lines = [row("Header"), separator, ...Array.from({ length: rows }, () => row("Cell"))];
  return `\n${lines.join("\n")}\n`;
}

/** Replaces the selection by a table of `rows` body rows; the cursor goes after it. */
export function insertTable(state: EditorState, rows: number, cols: number): TransactionSpec {
  const { from, to } = state.selection.main;
  const text = tableMarkdown(rows, cols);
  return { changes: { from, to, insert: text }, selection: EditorSelection.cursor(from + text.length) };
}

/** Replaces the selection by a link to "url", with "url" selected for typing over. */
export function insertLink(state: EditorState): TransactionSpec {
  const { from, to } = state.selection.main;
  const label = from === to ? "link text" : state.sliceDoc(from, to);
  const text = `[${label}](url)`;
  const urlStart = from + label.length + 3;
  return { changes: { from, to, insert: text }, selection: EditorSelection.range(urlStart, urlStart + 3) };
}
