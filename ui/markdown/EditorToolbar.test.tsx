// @vitest-environment jsdom
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { EditorToolbar } from "./EditorToolbar";
import { NoteEditor, type NoteEditorHandle } from "./NoteEditor";

// jsdom lays nothing out; the editor's measuring asks ranges for boxes.
beforeAll(() => {
  const empty = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  Range.prototype.getClientRects = empty;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

afterEach(cleanup);

function Harness({ text, locale = "en" }: { text: string; locale?: "en" | "es" }) {
  const editor = useRef<NoteEditorHandle>(null);
  return (
    <MessageProvider locale={locale} messages={messagesOf(locale)}>
      <EditorToolbar editor={editor} />
      <NoteEditor ref={editor} initialText={text} label="Markdown source" onTextChange={() => {}} onSave={() => {}} />
    </MessageProvider>
  );
}

const view = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
const select = (from: number, to: number) => act(() => view().dispatch({ selection: EditorSelection.range(from, to) }));

describe("the toolbar", () => {
  it("wraps the selection, prefixes lines and inserts links", async () => {
    render(<Harness text="tax due" />);
    await select(4, 7);
    fireEvent.click(screen.getByRole("button", { name: "Bold" }));
    expect(view().state.doc.toString()).toBe("tax **due**");
    expect(view().state.sliceDoc(view().state.selection.main.from, view().state.selection.main.to)).toBe("due");
    fireEvent.click(screen.getByRole("button", { name: "Task list" }));
    expect(view().state.doc.toString()).toBe("- [ ] tax **due**");
    await select(0, 0);
    fireEvent.click(screen.getByRole("button", { name: "Link" }));
    expect(view().state.doc.toString()).toBe("[link text](url)- [ ] tax **due**");
    expect(view().hasFocus).toBe(true);
  });

  it("inserts a table chosen in the picker, naming its size on hover", async () => {
    render(<Harness text="" />);
    fireEvent.click(screen.getByRole("button", { name: "Insert table" }));
    const picker = await screen.findByRole("group", { name: "Table size" });
    // The first cell takes the focus, so the keyboard starts from a 1×1 table; the pointer leaving names the picker.
    expect(picker.textContent).toBe("1×1 table");
    fireEvent.mouseLeave(picker);
    expect(picker.textContent).toBe("Table size");
    const cell = screen.getByRole("button", { name: "2×3 table" });
    fireEvent.mouseEnter(cell);
    expect(picker.textContent).toBe("2×3 table");
    expect(document.querySelectorAll(".table-picker-cell.lit")).toHaveLength(6);
    fireEvent.click(cell);
    expect(view().state.doc.toString()).toBe("\n| Header | Header | Header |\n|--------|--------|--------|\n| Cell | Cell | Cell |\n| Cell | Cell | Cell |\n");
    expect(view().state.selection.main.head).toBe(view().state.doc.length);
    expect(screen.queryByRole("group", { name: "Table size" })).toBeNull();
  });

  it("is one Tab stop; the arrow keys, Home and End move between its buttons", async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">before</button>
        <Harness text="tax due" />
      </>,
    );
    const names = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;
    await user.click(screen.getByRole("button", { name: "before" }));
    await user.tab();
    expect(names()).toBe("Heading");
    await user.keyboard("{ArrowRight}{ArrowRight}");
    expect(names()).toBe("Italic");
    await user.keyboard("{ArrowLeft}{ArrowLeft}{ArrowLeft}");
    expect(names()).toBe("Link");
    await user.keyboard("{Home}");
    expect(names()).toBe("Heading");
    await user.keyboard("{End}{ArrowRight}");
    expect(names()).toBe("Heading");
    await user.keyboard("{ArrowRight}");
    // Tab leaves the toolbar for the editor; Shift+Tab comes back to the button last used.
    await user.tab();
    expect(document.activeElement?.closest(".cm-editor")).not.toBeNull();
    await user.tab({ shift: true });
    expect(names()).toBe("Bold");
    const stops = [...document.querySelectorAll<HTMLButtonElement>(".editor-tool")].filter((tool) => tool.tabIndex === 0);
    expect(stops.map((tool) => tool.getAttribute("aria-label"))).toEqual(["Bold"]);
  });

  it("names every button in the user's language, the numbered list among them", () => {
    render(<Harness text="" locale="es" />);
    const toolbar = screen.getByRole("toolbar");
    expect(screen.getByRole("button", { name: "Lista numerada" }).textContent).toBe("1.");
    const names = [...toolbar.querySelectorAll("button")].map((b) => b.getAttribute("aria-label"));
    expect(names).toEqual([
      "Encabezado",
      "Negrita",
      "Cursiva",
      "Tachado",
      "Cita",
      "Lista con viñetas",
      "Lista numerada",
      "Lista de tareas",
      "Código en línea",
      "Aumentar sangría",
      "Reducir sangría",
      "Insertar tabla",
      "Enlace",
    ]);
  });
});
