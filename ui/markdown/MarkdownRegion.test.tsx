// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import type { ComponentProps } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { afterEach, describe, expect, it } from "vitest";

import { createTreeSourceOnThisThread } from "./markdown_trees";
import { MarkdownRegion, MarkdownTreeProvider } from "./MarkdownRegion";

afterEach(cleanup);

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
  ])("shows %s as the whole text's drawing does", (_name, text) => {
    for (const skipHtml of [false, true]) expect(drawn(text, skipHtml)).toBe(drawnWhole(text, skipHtml));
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
});
