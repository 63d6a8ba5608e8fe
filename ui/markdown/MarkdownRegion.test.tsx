// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import type { ComponentProps } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { afterEach, describe, expect, it, vi } from "vitest";

import { createTreeSourceOnThisThread } from "./markdown_trees";
import type { MarkdownTreeSource } from "./markdown_trees";
import { MarkdownRegion, MarkdownTreeProvider, SHOWN_CHARS_AT_ONCE } from "./MarkdownRegion";
import { WAITING_CHARS } from "./PlainMarkdown";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const fence = "```";
const components: Components = { a: ({ href, children }) => <a href={href}>{children}</a> };

const drawn = (text: string, skipHtml: boolean) =>
  renderToStaticMarkup(
    <MarkdownTreeProvider source={createTreeSourceOnThisThread()}>
      <MarkdownRegion text={text} region="test" components={components} skipHtml={skipHtml} />
    </MarkdownTreeProvider>,
  );
const drawnWhole = (text: string, skipHtml: boolean) =>
  renderToStaticMarkup(<ReactMarkdown remarkPlugins={[remarkGfm]} components={components} skipHtml={skipHtml}>{text}</ReactMarkdown>);

describe("a region drawn block by block", () => {
  it.each([
    ["headings and paragraphs", "# One\n\nSome *words* and a [link](https://irs.gov).\n\n## Two\n\nMore."],
    ["a list, a quote, a table and code", `- a\n- b\n\n> q\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n${fence}js\nlet a;\n\n${fence}\n\nEnd`],
    ["a loose list and a fence not closed", `1. a\n\n2. b\n\nAfter\n\n${fence}\nstill`],
    ["written HTML across blank lines", "<!--\n\nx\n\n-->\n\n<b>bold</b> text"],
    // Drawn in parts of a list's items or a table's rows.
    ["a list of 1,000 items after a heading", "## Items\n\n" + Array.from({ length: 1000 }, (_, i) => `- item ${i} with \`code\` and [a link](https://irs.gov/${i})`).join("\n")],
    ["a loose numbered list from 5", Array.from({ length: 450 }, (_, i) => `${i + 5}. step **${i}**`).join("\n\n")],
    ["a task list", Array.from({ length: 450 }, (_, i) => `- [${i % 2 ? "x" : " "}] task ${i}`).join("\n")],
    ["a table of 700 aligned rows", "| Form | Amount |\n|:--|--:|\n" + Array.from({ length: 700 }, (_, i) => `| W-${i} <b>x</b> | \`${i}\` |`).join("\n")],
  ])("shows %s as the whole text's drawing does", (_name, text) => {
    for (const skipHtml of [false, true]) expect(drawn(text, skipHtml)).toBe(drawnWhole(text, skipHtml));
  });

  it("shows a block beyond the parser's bound for one block as its plain text, and draws the others", () => {
    vi.useFakeTimers();
    const long = "`a` ".repeat(4000).trimEnd();
    render(
      <MarkdownTreeProvider source={createTreeSourceOnThisThread()}>
        <MarkdownRegion text={`# Before\n\n${long}\n\nAfter *this*.`} region="test" components={components} />
      </MarkdownTreeProvider>,
    );
    // Put on the page a step at a time: the plain block is one step.
    for (let step = 0; step < 10 && document.querySelector("[data-markdown-waiting]") !== null; step += 1) act(() => void vi.runOnlyPendingTimers());
    expect(document.querySelector("h1")?.textContent).toBe("Before");
    expect(document.querySelector("em")?.textContent).toBe("this");
    const plain = [...document.querySelectorAll("p.md-plain")];
    expect(plain.map((p) => [p.textContent, p.hasAttribute("data-markdown-waiting")])).toEqual([[long, false]]);
    expect(document.querySelectorAll("code")).toHaveLength(0);
  });

  it("draws again only the blocks that changed as the text grows", () => {
    const headings: string[] = [];
    const counting: Components = { h2: ({ children }: ComponentProps<"h2">) => (headings.push(String(children)), <h2>{children}</h2>) };
    const source = createTreeSourceOnThisThread();
    const view = (text: string) => (
      <MarkdownTreeProvider source={source}>
        <MarkdownRegion text={text} region="test" components={counting} />
      </MarkdownTreeProvider>
    );
    const { rerender } = render(view("## A\n\nfirst"));
    act(() => rerender(view("## A\n\nfirst\n\n## B\n\nsecond")));
    act(() => rerender(view("## A\n\nfirst\n\n## B\n\nsecond, grown")));
    expect(headings).toEqual(["A", "B"]);
    expect([...document.querySelectorAll("h2")].map((h) => h.textContent)).toEqual(["A", "B"]);
    expect(document.body.textContent).toContain("second, grown");
  });

  it("puts a long tree on the page a step at a time, the start of the rest as plain text meanwhile, and keeps what it drew as the text grows", () => {
    vi.useFakeTimers();
    const section = (i: number) => `## Part ${i}\n\n${"Words of the reply. ".repeat(20)}`;
    const parts = Math.ceil((SHOWN_CHARS_AT_ONCE * 3) / section(0).length);
    const text = Array.from({ length: parts }, (_, i) => section(i)).join("\n\n");
    const source = createTreeSourceOnThisThread();
    const view = (t: string) => (
      <MarkdownTreeProvider source={source}>
        <MarkdownRegion text={t} region="test" components={components} />
      </MarkdownTreeProvider>
    );
    const { rerender } = render(view(text));
    const headings = () => document.querySelectorAll("h2").length;
    const steps = [headings()];
    const rest = document.querySelector("[data-markdown-waiting]")?.textContent;
    while (document.querySelector("[data-markdown-waiting]") !== null && steps.length < 10) {
      act(() => void vi.runOnlyPendingTimers());
      steps.push(headings());
    }
    // Each step a few thousand characters of blocks; the start of the text not yet drawn is shown as it stands.
    expect(steps.length).toBeGreaterThanOrEqual(3);
    expect(steps[steps.length - 1]).toBe(parts);
    expect(steps[0]).toBeLessThan(parts / 2);
    expect(text.slice(text.indexOf(rest!)).length).toBeGreaterThan(text.length / 2);
    expect(rest!.length).toBeLessThanOrEqual(WAITING_CHARS);
    act(() => rerender(view(`${text}\n\n${section(parts)}`)));
    expect(headings()).toBe(parts + 1);
    expect(document.querySelector("[data-markdown-waiting]")).toBeNull();
  });

  it("shows only the start of a long text while its tree is built, and all of it as plain text when it has none", () => {
    const text = Array.from({ length: 400 }, (_, i) => `Line ${i} of a long reply.`).join("\n");
    let answer: (tree: null) => void = () => undefined;
    const source: MarkdownTreeSource = { known: () => undefined, request: (_t, onAnswer) => ((answer = onAnswer), { cancel: () => undefined }) };
    render(
      <MarkdownTreeProvider source={source}>
        <MarkdownRegion text={text} region="test" components={components} />
      </MarkdownTreeProvider>,
    );
    const shown = document.querySelector("[data-markdown-waiting]")!.textContent!;
    expect(text.length).toBeGreaterThan(WAITING_CHARS);
    expect(shown.length).toBeLessThanOrEqual(WAITING_CHARS);
    expect(shown.length).toBeGreaterThan(WAITING_CHARS - 40);
    expect(text.startsWith(`${shown}\n`)).toBe(true);
    act(() => answer(null));
    expect(document.querySelector(".md-plain")!.textContent).toBe(text);
  });
});
