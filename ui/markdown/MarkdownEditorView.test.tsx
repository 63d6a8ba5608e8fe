// @vitest-environment jsdom
import { EditorView } from "@codemirror/view";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider, useNavigate } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { ToastHost } from "../core/ui/toast";
import { DialogCancellationError } from "../bridge";
import { installBridgeHandler } from "../test-support/bridge_doubles";
import type { SaveRequest } from "./export/save_as_pdf";
import { createMarkdownTabStore } from "./markdown_tabs";
import { MarkdownEditorScreen, type MarkdownEditorScreenProps } from "./MarkdownEditorView";
import { storePendingNoteEdits } from "./NoteEditor";
import { noticeTexts, noticeTitles } from "../test-support/notices";

let calls: Array<{ key: string; args: unknown }>;

beforeEach(() => {
  calls = [];
  window.localStorage.clear();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.webkit;
});

function installShell() {
  calls = installBridgeHandler();
}

function Launcher({ content }: { content: string }) {
  const navigate = useNavigate();
  return (
    <>
      <button type="button" onClick={() => navigate("/markdown-editor", { state: { initialContent: content } })}>
        open report
      </button>
      <button type="button" onClick={() => navigate(1)}>
        forward
      </button>
    </>
  );
}

function BackButton() {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(-1)}>
      back
    </button>
  );
}

function editor(props: Partial<MarkdownEditorScreenProps> = {}, content = "# Year-end report\n\nFigures") {
  const store = props.store ?? createMarkdownTabStore();
  const router = createMemoryRouter(
    [
      { path: "/", element: <Launcher content={content} /> },
      {
        path: "/markdown-editor",
        element: (
          <>
            <BackButton />
            <MarkdownEditorScreen organization={undefined} {...props} store={store} />
          </>
        ),
      },
    ],
    { initialEntries: ["/markdown-editor"] },
  );
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ToastHost>
        <RouterProvider router={router} />
      </ToastHost>
    </MessageProvider>,
  );
  return { store, router };
}

const codeView = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
const type = (text: string) =>
  act(() => {
    const view = codeView();
    view.dispatch({ changes: { from: view.state.doc.length, insert: text } });
  });
const tabNames = () => screen.getAllByRole("tab").map((tab) => tab.textContent);
const preview = () => document.querySelector(".markdown-preview")!;

describe("notes in tabs", () => {
  it("labels a note from its heading 300 ms after typing, and previews at once", async () => {
    const { store } = editor();
    expect(tabNames()).toEqual(["Untitled"]);
    expect(screen.queryByRole("button", { name: /^Close/ })).toBeNull();
    await type("## Quarterly summary for the Smith family trust");
    expect(preview().querySelector("h2")?.textContent).toBe("Quarterly summary for the Smith family trust");
    expect(tabNames()).toEqual(["Untitled"]);
    await act(() => vi.advanceTimersByTime(300));
    expect(tabNames()).toEqual(["Quarterly summary for the Smit…"]);
    expect(store.loadPayload(store.getSnapshot().tabs[0]!.id)).toEqual({ content: "## Quarterly summary for the Smith family trust" });
  });

  it("keeps text typed just before switching tabs, and shows each note's own text", async () => {
    const { store } = editor();
    await type("first note");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    expect(codeView().state.doc.toString()).toBe("");
    const [first] = store.getSnapshot().tabs.map((tab) => tab.id);
    expect(store.loadPayload(first!)).toEqual({ content: "first note" });
    await type("second");
    fireEvent.click(screen.getByRole("tab", { name: "first note" }));
    expect(codeView().state.doc.toString()).toBe("first note");
    expect(tabNames()).toEqual(["first note", "second"]);
  });
  it("stores text typed within the pause at once when asked, as leaving the page asks", async () => {
    const { store } = editor();
    await type("Call the Reyes family");
    const [tab] = store.getSnapshot().tabs.map((t) => t.id);
    expect(store.loadPayload(tab!)?.content ?? "").toBe("");
    act(() => storePendingNoteEdits());
    expect(store.loadPayload(tab!)).toEqual({ content: "Call the Reyes family" });
  });
});

describe("opening with content", () => {
  it("opens a tab per forward navigation, none on going back, and clears the navigation state", async () => {
    const { store, router } = editor();
    await act(() => router.navigate("/"));
    fireEvent.click(screen.getByRole("button", { name: "open report" }));
    expect(tabNames()).toEqual(["Untitled", "Year-end report"]);
    expect(codeView().state.doc.toString()).toBe("# Year-end report\n\nFigures");
    expect(router.state.location.state).toBeNull();
    await act(() => router.navigate("/"));
    fireEvent.click(screen.getByRole("button", { name: "open report" }));
    expect(store.getSnapshot().tabs).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: "back" }));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "forward" }));
    await act(async () => {});
    expect(store.getSnapshot().tabs).toHaveLength(3);
  });

  it("at 100 tabs shows the capacity notice and opens nothing", async () => {
    const store = createMarkdownTabStore();
    for (let i = 1; i < 100; i++) store.createDefaultTabAndActivate();
    const { router } = editor({ store });
    expect((screen.getByRole("button", { name: "New" }) as HTMLButtonElement).disabled).toBe(true);
    await act(() => router.navigate("/"));
    fireEvent.click(screen.getByRole("button", { name: "open report" }));
    expect(store.getSnapshot().tabs).toHaveLength(100);
    expect(noticeTexts().join(" ")).toContain("Close a tab to free up memory.");
  });
});

describe("the preview", () => {
  it("renders no HTML of the note and opens links only through the shell", async () => {
    installShell();
    editor();
    await type('<img src=x onerror="alert(1)"> [site](https://example.com) [bad](javascript:alert(1)) ![pic](https://example.com/p.png)');
    expect(preview().querySelector("img")).toBeNull();
    expect(preview().textContent).toContain("pic");
    const links = [...preview().querySelectorAll("a")];
    expect(links.map((a) => [a.textContent, a.getAttribute("href"), a.target, a.rel])).toEqual([["site", "https://example.com", "_blank", "noopener noreferrer"]]);
    fireEvent.click(links[0]!);
    await act(async () => {});
    expect(calls).toEqual([{ key: "plugin:opener|open_url", args: { url: "https://example.com/" } }]);
  });
});

describe("Save as PDF", () => {
  it("is offered only where the shell can print", () => {
    editor();
    expect(screen.queryByRole("button", { name: "Save as PDF" })).toBeNull();
  });

  it("says where the PDF was saved", async () => {
    installShell();
    editor({ save: async () => ({ path: "/home/ana/Documents/Client-_Smith.pdf" }) });
    await type("# Client: Smith");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save as PDF" })));
    await act(async () => {});
    expect(screen.getByText("Saved to /home/ana/Documents/Client-_Smith.pdf")).toBeTruthy();
  });

  it("starts one export for two quick clicks, with the current text, header choice and file name", async () => {
    installShell();
    const requests: SaveRequest[] = [];
    let finish: () => void = () => {};
    editor({ save: (request) => new Promise((resolve) => { requests.push(request); finish = () => resolve(true); }) });
    await type("# Client: Smith\n\n| A | B |\n|---|---|\n| 1 | 2 |");
    const button = screen.getByRole("button", { name: "Save as PDF" }) as HTMLButtonElement;
    fireEvent.click(screen.getByRole("checkbox", { name: "Include Prepared By header" }));
    fireEvent.click(button);
    fireEvent.click(button);
    await act(async () => {});
    expect(requests).toHaveLength(1);
    expect(button.disabled).toBe(true);
    expect((screen.getByRole("checkbox") as HTMLInputElement).disabled).toBe(true);
    expect(requests[0]).toMatchObject({ suggestedFilename: "Client-_Smith.pdf", dialogTitle: "Save as PDF" });
    const html = await requests[0]!.buildHtml();
    expect(html).toContain("<td>1</td>");
    expect(html).not.toContain("prepared-by");
    expect(noticeTitles()).toEqual([]);
    await act(async () => finish());
    expect(button.disabled).toBe(false);
    expect(noticeTitles()).toEqual(["PDF saved"]);
  });

  it.each([
    ["a closed dialog ends silently", new DialogCancellationError(), null],
    ["a failure shows its text", { PathValidation: "PDF output path must end with .pdf." }, "PDF output path must end with .pdf."],
  ])("%s", async (_name, failure, shown) => {
    installShell();
    editor({ save: () => Promise.reject(failure) });
    fireEvent.click(screen.getByRole("button", { name: "Save as PDF" }));
    await act(async () => {});
    const notices = noticeTexts();
    if (shown === null) expect(notices).toEqual([]);
    else expect(notices.join(" ")).toContain(shown);
  });
});
