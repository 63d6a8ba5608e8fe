// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { MarkdownText } from "./MarkdownText";
import { ReleaseNotes } from "../update/ReleaseNotes";
import { MarkdownPreview } from "../markdown/MarkdownPreview";
import { markdownTree } from "../markdown/markdown_tree";
import type { MarkdownTreeAnswer, MarkdownTreeSource } from "../markdown/markdown_trees";
import { MarkdownTreeProvider } from "../markdown/MarkdownRegion";

afterEach(cleanup);

/** A tree source that answers only when the test says so, recording what it was asked. */
function handSource() {
  const asked: { text: string; answer: (a: MarkdownTreeAnswer) => void }[] = [];
  const source: MarkdownTreeSource = {
    known: () => undefined,
    request: (text, answer) => {
      asked.push({ text, answer });
      return { cancel: () => undefined };
    },
  };
  const answer = (text: string, tree: MarkdownTreeAnswer = markdownTree(text)) =>
    act(() => asked.filter((q) => q.text === text).forEach((q) => q.answer(tree)));
  return { source, asked, answer };
}

const surfaces = [
  ["a chat reply", (text: string) => <MarkdownText content={text} />],
  ["the note preview", (text: string) => <MarkdownPreview text={text} label="Preview" />],
  ["the release notes", (text: string) => <ReleaseNotes markdown={text} />],
] as const;

describe.each(surfaces)("%s", (_name, view) => {
  it("shows the plain text until its tree arrives, then the Markdown", () => {
    const { source, asked, answer } = handSource();
    render(<MarkdownTreeProvider source={source}>{view("**Filed** on time")}</MarkdownTreeProvider>);
    expect(document.querySelector(".md-plain")?.textContent).toBe("**Filed** on time");
    expect(document.querySelector("[data-markdown-waiting]")).not.toBeNull();
    expect(document.querySelector("strong")).toBeNull();
    expect(asked.map((q) => q.text)).toEqual(["**Filed** on time"]);
    answer("**Filed** on time");
    expect(document.querySelector("strong")?.textContent).toBe("Filed");
    expect(document.querySelector(".md-plain")).toBeNull();
  });

  it("keeps its last tree while the next text is built, and stays plain for a text left unbuilt", () => {
    const { source, answer } = handSource();
    const { rerender } = render(<MarkdownTreeProvider source={source}>{view("# Totals")}</MarkdownTreeProvider>);
    answer("# Totals");
    rerender(<MarkdownTreeProvider source={source}>{view("# Totals\n\n- W-2")}</MarkdownTreeProvider>);
    expect(document.querySelector("h1")?.textContent).toBe("Totals");
    expect(document.querySelector("li")).toBeNull();
    answer("# Totals\n\n- W-2");
    expect(document.querySelector("li")?.textContent).toBe("W-2");
    rerender(<MarkdownTreeProvider source={source}>{view("x~~y~".repeat(20))}</MarkdownTreeProvider>);
    answer("x~~y~".repeat(20), null);
    expect(document.querySelector(".md-plain")?.textContent).toBe("x~~y~".repeat(20));
    expect(document.querySelector("[data-markdown-waiting]")).toBeNull();
  });

  it("asks for no tree of a text beyond the bounds", () => {
    const { source, asked } = handSource();
    render(<MarkdownTreeProvider source={source}>{view("a*".repeat(3000) + "a")}</MarkdownTreeProvider>);
    expect(asked).toEqual([]);
    expect(document.querySelector(".md-plain")?.textContent).toBe("a*".repeat(3000) + "a");
    expect(document.querySelector("[data-markdown-waiting]")).toBeNull();
  });
});

describe("one kept tree drawn by two surfaces", () => {
  it("is drawn by each with its own rules", () => {
    const tree = markdownTree("<b>raw</b> and a ![logo](data:image/png;base64,AAAA)");
    const source: MarkdownTreeSource = { known: () => tree, request: () => ({ cancel: () => undefined }) };
    render(
      <MarkdownTreeProvider source={source}>
        {surfaces[0][1]("same")}
        {surfaces[1][1]("same")}
      </MarkdownTreeProvider>,
    );
    // The chat drops written HTML and never loads images; the preview shows written HTML as text and
    // shows inline pictures. Neither's drawing changed the other's tree.
    const [chat, preview] = [document.querySelector(".md")!, document.querySelector(".markdown-preview")!];
    expect(chat.textContent).not.toContain("<b>");
    expect(chat.querySelector("img")).toBeNull();
    expect(preview.textContent).toContain("<b>");
    expect(preview.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
  });
});
