// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../languages";
import { createManualTimers } from "../../test-support/manual_timers";
import { ToastHost, useToast, type ToastInput } from "./toast";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Shows({ toasts }: { toasts: ToastInput[] }) {
  const show = useToast();
  return (
    <button type="button" onClick={() => toasts.forEach(show)}>
      show
    </button>
  );
}

describe("notices", () => {
  it("close by themselves after six seconds, or after the time a notice asks for", () => {
    render(
      <MessageProvider locale="en" messages={messagesOf("en")}>
        <ToastHost>
          <Shows toasts={[{ title: "Saved" }, { title: "2 file operations applied successfully.", description: "Renamed: 2", lifetimeMs: 15_000 }]} />
        </ToastHost>
      </MessageProvider>,
    );
    act(() => screen.getByRole("button", { name: "show" }).click());
    const titles = () => [...document.querySelectorAll(".toast-title")].map((e) => e.textContent);
    expect(titles()).toEqual(["Saved", "2 file operations applied successfully."]);
    expect(document.querySelector(".toast-text")?.textContent).toBe("Renamed: 2");
    act(() => vi.advanceTimersByTime(6_000));
    expect(titles()).toEqual(["2 file operations applied successfully."]);
    act(() => vi.advanceTimersByTime(8_999));
    expect(titles()).toEqual(["2 file operations applied successfully."]);
    act(() => vi.advanceTimersByTime(1));
    expect(titles()).toEqual([]);
  });

  it("take their timers along when they go: closed by hand, or with the page", () => {
    const timers = createManualTimers();
    const view = render(
      <MessageProvider locale="en" messages={messagesOf("en")}>
        <ToastHost timers={timers}>
          <Shows toasts={[{ title: "Saved" }, { title: "Moved" }]} />
        </ToastHost>
      </MessageProvider>,
    );
    act(() => screen.getByRole("button", { name: "show" }).click());
    expect(timers.pendingDelays()).toEqual([6_000, 6_000]);
    act(() => screen.getAllByRole("button", { name: "Close notice" })[0]!.click());
    expect([...document.querySelectorAll(".toast-title")].map((e) => e.textContent)).toEqual(["Moved"]);
    expect(timers.pendingCount()).toBe(1);
    view.unmount();
    expect(timers.pendingCount()).toBe(0);
  });
});
