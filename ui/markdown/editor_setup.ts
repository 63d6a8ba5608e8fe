// The code editor of a note: history, the standard keys, Markdown support, wrapped lines and a dark theme.

import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { tags } from "@lezer/highlight";

const darkTheme = EditorView.theme(
  {
    "&": { backgroundColor: "#282c34", color: "#abb2bf", height: "100%" },
    ".cm-content": { caretColor: "#528bff", fontFamily: "var(--font-mono, monospace)", fontSize: "13px", padding: "8px 0 32px" },
    ".cm-line": { padding: "0 12px" },
    ".cm-scroller": { overflow: "auto", fontFamily: "var(--font-mono, monospace)" },
    "&.cm-focused .cm-cursor": { borderLeftColor: "#528bff" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection": { backgroundColor: "#3e4451" },
    "&.cm-focused": { outline: "none" },
  },
  { dark: true },
);

const darkHighlight = HighlightStyle.define([
  { tag: tags.heading, color: "#e06c75", fontWeight: "bold" },
  { tag: [tags.strong], color: "#d19a66", fontWeight: "bold" },
  { tag: [tags.emphasis], color: "#c678dd", fontStyle: "italic" },
  { tag: tags.strikethrough, textDecoration: "line-through" },
  { tag: [tags.link, tags.url], color: "#61afef", textDecoration: "underline" },
  { tag: [tags.monospace], color: "#98c379" },
  { tag: [tags.quote], color: "#7f848e", fontStyle: "italic" },
  { tag: [tags.processingInstruction, tags.meta], color: "#7f848e" },
  { tag: [tags.list], color: "#56b6c2" },
]);

export function noteEditorExtensions(onChange: (text: string) => void, label: string): Extension[] {
  return [
    history(),
    keymap.of([...defaultKeymap, ...historyKeymap]),
    markdown(),
    EditorView.lineWrapping,
    darkTheme,
    syntaxHighlighting(darkHighlight),
    EditorView.contentAttributes.of({ "aria-label": label }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange(update.state.doc.toString());
    }),
  ];
}
