// The formatting toolbar over the note editor: one Tab stop, the arrow keys (and Home, End) move between
// its buttons, as a toolbar does for keyboard and screen-reader users.

import { indentLess, indentMore } from "@codemirror/commands";
import * as Popover from "@radix-ui/react-popover";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";

import { useScopedTranslator } from "../core/languages";
import { insertLink, insertTable, prefixLine, setHeading, wrapSelection, type InlineMark, type LinePrefix } from "./editor_commands";
import type { NoteEditorHandle } from "./NoteEditor";
import { TablePicker } from "./TablePicker";

type ToolName = "bold" | "italic" | "strikethrough" | "quote" | "unorderedList" | "orderedList" | "taskList";

const MARKS: Array<[ToolName, string, InlineMark]> = [
  ["bold", "B", "**"],
  ["italic", "I", "*"],
  ["strikethrough", "S", "~~"],
];

const PREFIXES: Array<[ToolName, string, LinePrefix]> = [
  ["quote", "❝", "> "],
  ["unorderedList", "•", "- "],
  ["orderedList", "1.", "1. "],
  ["taskList", "☐", "- [ ] "],
];

const MOVES: Record<string, (at: number, count: number) => number> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowDown: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  ArrowUp: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

function toolsOf(bar: HTMLElement | null): HTMLButtonElement[] {
  return bar === null ? [] : [...bar.querySelectorAll<HTMLButtonElement>("button.editor-tool")];
}

// The button last used keeps the one Tab stop; the others are reached with the arrow keys.
function useRovingFocus() {
  const bar = useRef<HTMLDivElement>(null);
  const [current, setCurrent] = useState(0);
  useLayoutEffect(() => {
    toolsOf(bar.current).forEach((tool, index) => (tool.tabIndex = index === current ? 0 : -1));
  });
  const onFocus = () => {
    const index = toolsOf(bar.current).indexOf(document.activeElement as HTMLButtonElement);
    if (index >= 0 && index !== current) setCurrent(index);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const move = MOVES[event.key];
    const tools = toolsOf(bar.current);
    const at = tools.indexOf(event.target as HTMLButtonElement);
    // A menu's trigger opens its menu with the down arrow; up and down move only between plain buttons.
    if (move === undefined || at < 0 || ((event.key === "ArrowDown" || event.key === "ArrowUp") && tools[at]!.hasAttribute("aria-haspopup"))) return;
    event.preventDefault();
    const next = move(at, tools.length);
    tools[next]!.focus();
    setCurrent(next);
  };
  return { bar, onFocus, onKeyDown };
}

// A menu that closes after an edit must not take the focus back from the editor.
const keepEditorFocus = (event: Event) => event.preventDefault();

export function EditorToolbar({ editor }: { editor: RefObject<NoteEditorHandle> }) {
  const t = useScopedTranslator("app.markdownEditor");
  const [tableOpen, setTableOpen] = useState(false);
  const roving = useRovingFocus();
  const apply = (edit: Parameters<NoteEditorHandle["apply"]>[0]) => editor.current?.apply(edit);
  const button = (name: string, glyph: string, onClick: () => void) => (
    <button key={name} type="button" className="editor-tool" aria-label={name} title={name} onClick={onClick}>
      {glyph}
    </button>
  );

  return (
    <div
      ref={roving.bar}
      className="editor-toolbar"
      role="toolbar"
      aria-label={t("title")}
      aria-orientation="horizontal"
      onFocus={roving.onFocus}
      onKeyDown={roving.onKeyDown}
    >
      <DropdownMenu.Root>
        <DropdownMenu.Trigger asChild>
          <button type="button" className="editor-tool" aria-label={t("toolbar.heading")} title={t("toolbar.heading")}>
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
      {MARKS.map(([name, glyph, mark]) => button(t(`toolbar.${name}`), glyph, () => apply((s) => wrapSelection(s, mark))))}
      {PREFIXES.map(([name, glyph, prefix]) => button(t(`toolbar.${name}`), glyph, () => apply((s) => prefixLine(s, prefix))))}
      {button(t("toolbar.inlineCode"), "</>", () => apply((s) => wrapSelection(s, "`")))}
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
      {button(t("toolbar.link"), "↗", () => apply(insertLink))}
    </div>
  );
}
