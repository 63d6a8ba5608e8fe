// The code editor of one note. Its text goes to the preview at once and to the tab store 300 ms after the
// last change; the editor going away, or `storePendingNoteEdits` (asked before the page counts what signing
// out would lose), stores a pending change at once.

import { EditorState, type TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";

import { noteEditorExtensions } from "./editor_setup";

export const CONTENT_SAVE_DELAY_MS = 300;

// Each mounted editor's way of storing its pending change now.
const pendingStores = new Set<() => void>();

/** Stores every open editor's pending change at once. */
export function storePendingNoteEdits(): void {
  for (const store of [...pendingStores]) store();
}

export interface NoteEditorHandle {
  /** Applies an edit built from the current state and gives the editor the focus back. */
  apply(edit: (state: EditorState) => TransactionSpec): void;
  run(command: (view: EditorView) => boolean): void;
}

interface NoteEditorProps {
  initialText: string;
  label: string;
  onTextChange(text: string): void;
  /** Stores the text; called 300 ms after the last change, and at once when the editor goes away with a change
   * pending or `storePendingNoteEdits` is called. */
  onSave(text: string): void;
}

export const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(props, ref) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    let pending: { timer: ReturnType<typeof setTimeout>; text: string } | undefined;
    const save = (text: string) => {
      pending = undefined;
      latest.current.onSave(text);
    };
    const flush = () => {
      if (!pending) return;
      clearTimeout(pending.timer);
      save(pending.text);
    };
    const onChange = (text: string) => {
      latest.current.onTextChange(text);
      if (pending) clearTimeout(pending.timer);
      pending = { text, timer: setTimeout(() => save(text), CONTENT_SAVE_DELAY_MS) };
    };
    const editor = new EditorView({
      parent: host.current!,
      state: EditorState.create({ doc: latest.current.initialText, extensions: noteEditorExtensions(onChange, latest.current.label) }),
    });
    view.current = editor;
    pendingStores.add(flush);
    return () => {
      pendingStores.delete(flush);
      flush();
      editor.destroy();
      view.current = null;
    };
  }, []);

  useImperativeHandle(ref, () => ({
    apply(edit) {
      const editor = view.current;
      if (!editor) return;
      editor.dispatch({ ...edit(editor.state), scrollIntoView: true });
      editor.focus();
    },
    run(command) {
      const editor = view.current;
      if (!editor) return;
      command(editor);
      editor.focus();
    },
  }));

  return <div className="note-editor" ref={host} />;
});
