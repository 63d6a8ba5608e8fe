// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { setFailureReporter } from "../core/telemetry/capture_failure";
import { ToastHost } from "../core/ui/toast";
import { zeroUsage, type AgentMessage, type AssistantContent } from "../assistant/messages";
import { registerToolCard } from "../assistant/cards/registry";
import { MessageList } from "./MessageList";
import { toStoredMessages } from "./stored_messages";
import { deriveTranscript } from "./transcript";

const user = (text: string): AgentMessage => ({ role: "user", content: text, timestamp: 1 });
const assistant = (content: AssistantContent[]): AgentMessage => ({
  role: "assistant",
  content,
  api: "anthropic-messages",
  provider: "anthropic",
  model: "m",
  usage: zeroUsage(),
  stopReason: "stop",
  timestamp: 2,
});

const DEEP_LIST = "- ".repeat(3000) + "x";

let reported: unknown[];

beforeEach(() => {
  reported = [];
  setFailureReporter({ exception: (error) => reported.push(error), message: () => undefined });
});

afterEach(() => {
  cleanup();
  setFailureReporter(null);
  vi.restoreAllMocks();
});

const show = (history: readonly AgentMessage[]) =>
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ToastHost>
        <MessageList messages={deriveTranscript(history)} chatStreaming={false} onInteraction={() => undefined} />
      </ToastHost>
    </MessageProvider>,
  );

const row = (id: string) => document.querySelector(`[data-message-id="${id}"].chat-message`);

describe("the transcript's rows", () => {
  it("shows a stored reply nested 3,000 deep as plain text, and the conversation around it, every time it is reopened", () => {
    const history = toStoredMessages([
      user("Make me a checklist"),
      assistant([{ type: "text", text: DEEP_LIST }]),
      user("Thanks"),
      assistant([{ type: "text", text: "You are **welcome**." }]),
    ]);
    for (let opening = 0; opening < 2; opening += 1) {
      show(history);
      expect(row("msg-1")?.querySelector(".md-plain")?.textContent).toBe(DEEP_LIST);
      expect(row("msg-1")?.querySelector("li")).toBeNull();
      expect(row("msg-3")?.querySelector("strong")?.textContent).toBe("welcome");
      expect(row("msg-2")?.textContent).toBe("Thanks");
      expect(screen.getAllByRole("button", { name: "Copy raw markdown" })).toHaveLength(2);
      cleanup();
    }
    expect(reported).toEqual([]);
  });

  it("shows a row that fails to render as its text with a notice, reports it, and keeps the other rows", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    registerToolCard("broken_tool", () => {
      throw new Error("card failed");
    });
    show([
      user("Sort the receipts"),
      assistant([{ type: "text", text: "Sorting *now*." }, { type: "toolCall", id: "t1", name: "broken_tool", arguments: {} }]),
      user("And the invoices?"),
      assistant([{ type: "text", text: "Those are **done**." }]),
    ]);
    const failed = row("msg-1");
    expect(failed?.classList.contains("chat-message-failed")).toBe(true);
    expect(failed?.querySelector(".chat-row-failed")?.textContent).toBe("This message could not be shown.");
    expect(failed?.querySelector(".md-plain")?.textContent).toBe("Sorting *now*.");
    expect(row("msg-3")?.querySelector("strong")?.textContent).toBe("done");
    expect(row("msg-2")?.textContent).toBe("And the invoices?");
    expect(reported.map((e) => (e as Error).message)).toEqual(["card failed"]);
  });
});

describe("the pinned question", () => {
  // Where the rows stand on the screen: the list from 100 to 600, the first question scrolled out above it.
  const tops: Record<string, number> = { "msg-0": -200, "msg-2": 450 };
  const heights: Record<string, number> = {};
  const layout = (element: Element) => {
    if (element.getAttribute("role") === "log") return { top: 100, height: 500 };
    // The header's bubble: two lines and their padding.
    if (element.parentElement?.classList.contains("chat-pinned")) return { top: 12, height: 44 };
    const id = element.getAttribute("data-message-id");
    if (element.classList.contains("chat-message-user") && id !== null && id in tops) return { top: tops[id]!, height: heights[id] ?? 40 };
    return { top: 0, height: 0 };
  };

  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const { top, height } = layout(this);
      return { top, height, bottom: top + height, left: 0, right: 800, width: 800, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
  });

  const conversation = () => [
    user("Which forms are in the Reyes folder?"),
    assistant([{ type: "text", text: "A long answer." }]),
    user("And the 1099s?"),
    assistant([{ type: "text", text: "Two of them." }]),
  ];

  it("shows the pinned question in a header above the list, outside it, and hides it in the list with its room kept", () => {
    show(conversation());
    const header = document.querySelector(".chat-pinned");
    expect(header?.textContent).toBe("Which forms are in the Reyes folder?");
    // Nothing of the transcript can lie under it: it is not inside the scrolling list.
    const list = screen.getByRole("log");
    expect(list.contains(header)).toBe(false);
    expect(header?.compareDocumentPosition(list)).toBe(Node.DOCUMENT_POSITION_FOLLOWING);
    // Hidden, not removed: the row keeps its height, so the list does not move under the reader.
    expect((row("msg-0") as HTMLElement).style.visibility).toBe("hidden");
    expect((row("msg-0") as HTMLElement).style.display).toBe("");
    expect((row("msg-2") as HTMLElement).style.visibility).toBe("");
  });

  it.each([
    ["nothing scrolled yet: the first, in view in its place", { "msg-0": 120, "msg-2": 450 }, "msg-0", "Which forms are in the Reyes folder?"],
    ["the first within 100 pixels of the list's top", { "msg-0": 200, "msg-2": 450 }, "msg-0", "Which forms are in the Reyes folder?"],
    ["the latest within 100 pixels of the list's top", { "msg-0": -200, "msg-2": 180 }, "msg-2", "And the 1099s?"],
    ["the next one still beyond them", { "msg-0": -200, "msg-2": 210 }, "msg-0", "Which forms are in the Reyes folder?"],
  ] as const)("%s", (_case, at, pinned, text) => {
    const before = { ...tops };
    Object.assign(tops, at);
    try {
      show(conversation());
      expect(document.querySelector(".chat-pinned")?.textContent).toBe(text);
      for (const id of ["msg-0", "msg-2"]) expect([id, (row(id) as HTMLElement).style.visibility]).toEqual([id, id === pinned ? "hidden" : ""]);
    } finally {
      Object.assign(tops, before);
    }
  });

  it("hides of a long pinned question only the lines the header shows, so the rest stays readable in the list", () => {
    heights["msg-0"] = 3000;
    try {
      show(conversation());
      const style = (row("msg-0") as HTMLElement).style;
      expect([style.visibility, style.clipPath]).toEqual(["", "inset(44px 0 0 0)"]);
      expect((row("msg-2") as HTMLElement).style.clipPath).toBe("");
    } finally {
      delete heights["msg-0"];
    }
  });

  it("shows no header while the transcript has no question", () => {
    show([assistant([{ type: "text", text: "Welcome back." }])]);
    expect(document.querySelector(".chat-pinned")).toBeNull();
    cleanup();
    show([]);
    expect(document.querySelector(".chat-pinned")).toBeNull();
  });
});

