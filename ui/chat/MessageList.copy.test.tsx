// @vitest-environment jsdom
// A chat message's copy buttons say what happened, as the report's Copy does, and a failed copy is handled.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { ToastHost } from "../core/ui/toast";
import { stubBrowserGaps } from "../test-support/page_providers";
import { MessageList } from "./MessageList";
import { noticeTitles } from "../test-support/notices";

const answer = { id: "a1", role: "assistant" as const, streaming: false, parts: [{ type: "text" as const, content: "**Total:** 1,234.50" }] };
const withCode = {
  id: "a2",
  role: "assistant" as const,
  streaming: false,
  parts: [{ type: "text" as const, content: "Run this:\n\n```sh\nqpdf --check a.pdf\n```\n" }],
};

let unhandled: unknown[] = [];
const onUnhandled = (reason: unknown) => void unhandled.push(reason);

beforeEach(() => {
  stubBrowserGaps();
  unhandled = [];
  process.on("unhandledRejection", onUnhandled);
});

afterEach(() => {
  process.off("unhandledRejection", onUnhandled);
  cleanup();
  vi.unstubAllGlobals();
});

function renderAnswer(message: typeof answer = answer) {
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ToastHost>
        <MessageList messages={[message]} chatStreaming={false} onInteraction={() => {}} />
      </ToastHost>
    </MessageProvider>,
  );
}

describe("the copy buttons of a chat message", () => {
  it.each([
    ["Copy raw markdown", "resolves", "Message copied to clipboard", "**Total:** 1,234.50"],
    ["Copy rendered text", "resolves", "Message copied to clipboard", "Total: 1,234.50"],
    ["Copy raw markdown", "rejects", "Could not copy the message. Try again.", "**Total:** 1,234.50"],
    ["Copy rendered text", "rejects", "Could not copy the message. Try again.", "Total: 1,234.50"],
  ])("%s: a clipboard that %s shows the notice %j", async (button, outcome, notice, written) => {
    const writeText = vi.fn((_text: string) => (outcome === "resolves" ? Promise.resolve() : Promise.reject(new DOMException("denied", "NotAllowedError"))));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderAnswer();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: button })));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(writeText).toHaveBeenCalledWith(written);
    expect(noticeTitles()).toEqual([notice]);
    expect(unhandled).toEqual([]);
  });

  it.each([
    ["resolves", "Code copied to clipboard", "Copied"],
    ["rejects", "Could not copy the code. Try again.", "Copy code"],
  ])("a code block's own Copy code: a clipboard that %s shows the notice %j", async (outcome, notice, buttonAfter) => {
    const writeText = vi.fn((_text: string) => (outcome === "resolves" ? Promise.resolve() : Promise.reject(new DOMException("denied", "NotAllowedError"))));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    renderAnswer(withCode);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy code" })));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(writeText).toHaveBeenCalledWith("qpdf --check a.pdf");
    expect(noticeTitles()).toEqual([notice]);
    expect(document.querySelector(".md-copy")?.textContent).toBe(buttonAfter);
    expect(unhandled).toEqual([]);
  });
});
