// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { graveAxeViolations } from "../../test-support/axe";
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

function renderHost(toasts: ToastInput[], locale: "en" | "es" = "en") {
  render(
    <MessageProvider locale={locale} messages={messagesOf(locale)}>
      <ToastHost>
        <Shows toasts={toasts} />
      </ToastHost>
    </MessageProvider>,
  );
  act(() => screen.getByRole("button", { name: "show" }).click());
}

const titles = () => [...document.querySelectorAll(".toast-title")].map((e) => e.textContent);

describe("notices", () => {
  it("close by themselves after six seconds, or after the time a notice asks for", () => {
    renderHost([{ title: "Saved" }, { title: "2 file operations applied successfully.", description: "Renamed: 2", lifetimeMs: 15_000 }]);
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

  it.each([
    ["hovered", (region: Element) => fireEvent.pointerMove(region), (region: Element) => fireEvent.pointerLeave(region)],
    [
      "focused",
      () => act(() => (document.querySelector(".toast-close") as HTMLElement).focus()),
      () => act(() => screen.getByRole("button", { name: "show" }).focus()),
    ],
  ])("stay while %s and close the rest of their time after", (_how, hold, release) => {
    renderHost([{ title: "Changes were rolled back after a failure." }]);
    const region = screen.getByRole("region", { name: "Notifications (F8)" });
    act(() => vi.advanceTimersByTime(4_000));
    hold(region);
    act(() => vi.advanceTimersByTime(30_000));
    expect(titles()).toEqual(["Changes were rolled back after a failure."]);
    release(region);
    act(() => vi.advanceTimersByTime(1_900));
    expect(titles()).toEqual(["Changes were rolled back after a failure."]);
    act(() => vi.advanceTimersByTime(200));
    expect(titles()).toEqual([]);
  });

  it("are reached with F8, in a region named in the user's language", () => {
    renderHost([{ title: "Guardado" }], "es");
    const region = screen.getByRole("region", { name: "Avisos (F8)" });
    expect(region.contains(document.activeElement)).toBe(false);
    fireEvent.keyDown(document, { key: "F8", code: "F8" });
    expect(region.contains(document.activeElement)).toBe(true);
  });

  it("are announced through a live status of their own, not a list item with a role", async () => {
    vi.useRealTimers();
    renderHost([{ title: "Report copied to clipboard", variant: "default" }, { title: "Could not copy the report.", variant: "destructive" }]);
    for (const item of document.querySelectorAll(".toasts li")) expect(item.getAttribute("role")).toBeNull();
    const live = () => [...document.querySelectorAll("[role=status]")].map((e) => [e.getAttribute("aria-live"), e.textContent]);
    await waitFor(() => expect(live()).toEqual(
      expect.arrayContaining([
        ["polite", expect.stringContaining("Report copied to clipboard")],
        ["assertive", expect.stringContaining("Could not copy the report.")],
      ]),
    ));
    expect(await graveAxeViolations()).toEqual([]);
  });
});
