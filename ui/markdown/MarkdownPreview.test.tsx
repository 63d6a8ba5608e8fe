// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ComponentProps } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { setFailureReporter } from "../core/telemetry/capture_failure";
import { MarkdownPreview } from "./MarkdownPreview";

// The real renderer, failing only on the one text that stands for a note it cannot render. The text
// arrives as its built tree, which the region's one plugin hands over.
vi.mock("react-markdown", async (importOriginal) => {
  const real = await importOriginal<typeof import("react-markdown")>();
  return {
    ...real,
    default: (props: ComponentProps<typeof real.default>) => {
      const handOver = props.rehypePlugins?.[0] as (() => () => unknown) | undefined;
      if (JSON.stringify(handOver?.()() ?? null).includes('"value":"cannot render"')) throw new Error("preview failed");
      return real.default(props);
    },
  };
});

afterEach(() => {
  cleanup();
  setFailureReporter(null);
  vi.restoreAllMocks();
});

const preview = () => document.querySelector("section.markdown-preview")!;

describe("the note preview", () => {
  it.each([
    ["a list nested 3,000 deep (6 KB)", "- ".repeat(3000) + "x"],
    ["100 KB of stars", "*".repeat(100_000)],
  ])("shows %s as plain text", (_name, text) => {
    render(<MarkdownPreview text={text} label="Preview" />);
    expect(preview().querySelector(".md-plain")?.textContent).toBe(text);
    expect(preview().querySelector("li, hr, em")).toBeNull();
  });

  it("shows a note it fails to render as plain text, reports it, and renders the next edit again", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reported: unknown[] = [];
    setFailureReporter({ exception: (error) => reported.push(error), message: () => undefined });
    const { rerender } = render(<MarkdownPreview text="cannot render" label="Preview" />);
    expect(preview().querySelector(".md-plain")?.textContent).toBe("cannot render");
    expect(reported.map((e) => (e as Error).message)).toEqual(["preview failed"]);
    rerender(<MarkdownPreview text="# Fixed" label="Preview" />);
    expect(preview().querySelector("h1")?.textContent).toBe("Fixed");
    expect(preview().querySelector(".md-plain")).toBeNull();
  });
});
