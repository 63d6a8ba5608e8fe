// The formatting toolbar over the note editor. Its accessible names, but for the table and indent
// buttons, are fixed English.

import { indentLess, indentMore } from "@codemirror/commands";
import * as Popover from "@radix-ui/react-popover";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useState, type RefObject } from "react";

import { useScopedTranslator } from "../core/languages";
import { insertLink, insertTable, prefixLine, setHeading, wrapSelection, type InlineMark, type LinePrefix } from "./editor_commands";
import type { NoteEditorHandle } from "./NoteEditor";
import { TablePicker } from "./TablePicker";

const MARKS: Array<[string, string, InlineMark]> = [
  ["Bold", "B", "**"],
  ["Italic", "I", "*"],
  ["Strikethrough", "S", "~~"],
];

const PREFIXES: Array<[string, string, LinePrefix]> = [
  ["Quote", "❝", "> "],
  ["Unordered list", "•", "- "],
  ["Ordered list", "1.", "1. "],
  ["Task list", "☐", "- [ ] "],
];

// A menu that closes after an edit must not take the focus back from the editor.
const keepEditorFocus = (event: Event) => event.preventDefault();

export function EditorToolbar({ editor }: { editor: RefObject<NoteEditorHandle> }) {
  const t = useScopedTranslator("app.markdownEditor");
  const [tableOpen, setTableOpen] = useState(false);
  const apply = (edit: Parameters<NoteEditorHandle["apply"]>[0]) => editor.current?.apply(edit);
  const button = (name: string, glyph: string, onClick: () => void) => (
    <button key={name} type="button" className="editor-tool" aria-label={name} title={name} onClick={onClick}>
      {glyph}
    </button>
  );

  return (
    <div className="editor-toolbar" role="toolbar" aria-label={t("title")}>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger asChild>
          <button type="button" className="editor-tool" aria-label="Heading" title="Heading">
            H
          </button>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content className="editor-menu" align="start" sideOffset={4} onCloseAutoFocus={keepEditorFocus}>
            {[1, 2, 3, 4, 5, 6].map((level) => (
              <DropdownMenu.Item key={level} className="editor-menu-item" onSelect={() => apply((s) => setHeading(s, level))}>
                H{level}
              </DropdownMenu.Item>
            ))}
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      {MARKS.map(([name, glyph, mark]) => button(name, glyph, () => apply((s) => wrapSelection(s, mark))))}
      {PREFIXES.map(([name, glyph, prefix]) => button(name, glyph, () => apply((s) => prefixLine(s, prefix))))}
      {button("Inline code", "</>", () => apply((s) => wrapSelection(s, "`")))}
      {button(t("toolbar.indent"), "⇥", () => editor.current?.run(indentMore))}
      {button(t("toolbar.unindent"), "⇤", () => editor.current?.run(indentLess))}
      <Popover.Root open={tableOpen} onOpenChange={setTableOpen}>
        <Popover.Trigger asChild>
          <button type="button" className="editor-tool" aria-label={t("toolbar.table")} title={t("toolbar.table")}>
            ▦
          </button>
        </Popover.Trigger>
        <Popover.Portal>
          <Popover.Content className="editor-popover" align="start" sideOffset={4} onCloseAutoFocus={keepEditorFocus}>
            <TablePicker
              onPick={(rows, cols) => {
                setTableOpen(false);
                apply((s) => insertTable(s, rows, cols));
              }}
            />
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
      {button("Link", "↗", () => apply(insertLink))}
    </div>
  );
}
