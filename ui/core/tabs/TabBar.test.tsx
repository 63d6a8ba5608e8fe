// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { graveAxeViolations } from "../../test-support/axe";
import { TabBar, hiddenEnds, tabIndexForKey, wheelShift, type TabBarTab } from "./TabBar";

afterEach(cleanup);

const texts = { newTab: "New", closeTab: "Close", defaultLabel: "Untitled", newTabDisabledTooltip: "No room.", scrollTabsBack: "Back", scrollTabsForward: "Forward" };

function Harness({ initial, canCreate = true, maxTabs = 10, onClose = () => {} }: { initial: TabBarTab[]; canCreate?: boolean; maxTabs?: number; onClose?: (id: string) => void }) {
  const [active, setActive] = useState(initial[0]?.id ?? null);
  return (
    <TabBar
      {...texts}
      tabs={initial}
      activeTabId={active}
      onTabSelect={setActive}
      onTabClose={onClose}
      onNewTab={() => {}}
      canClose={(tab) => tab.id !== "pinned"}
      canCreate={canCreate}
      maxTabs={maxTabs}
    />
  );
}

const tabs = [{ id: "a", label: "Alpha" }, { id: "b", defaultLabel: "Fallback" }, { id: "c" }];
const selected = () => screen.getAllByRole("tab").filter((tab) => tab.getAttribute("aria-selected") === "true").map((tab) => tab.textContent);

describe("tab keys", () => {
  it.each([
    ["ArrowRight", 0, 3, 1],
    ["ArrowRight", 2, 3, 0],
    ["ArrowLeft", 0, 3, 2],
    ["ArrowLeft", 1, 3, 0],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["Enter", 0, 3, undefined],
    ["ArrowRight", 0, 0, undefined],
  ])("%s from %i of %i goes to %s", (key, index, count, next) => {
    expect(tabIndexForKey(key, index, count)).toBe(next);
  });

  it("moves the selection and the only tab stop with the keyboard", () => {
    render(<Harness initial={tabs} />);
    expect(screen.getAllByRole("tab").map((tab) => tab.textContent)).toEqual(["Alpha", "Fallback", "Untitled"]);
    fireEvent.keyDown(screen.getByRole("tab", { name: "Alpha" }), { key: "ArrowLeft" });
    expect(selected()).toEqual(["Untitled"]);
    expect(document.activeElement?.textContent).toBe("Untitled");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    expect(selected()).toEqual(["Alpha"]);
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(selected()).toEqual(["Untitled"]);
    expect(screen.getAllByRole("tab").map((tab) => tab.tabIndex)).toEqual([-1, -1, 0]);
  });
});

describe("close and new buttons", () => {
  it("closes without selecting, and shows no close button where closing is not allowed", () => {
    const onClose = vi.fn();
    render(<Harness initial={[{ id: "a", label: "A" }, { id: "b", label: "B" }, { id: "pinned", label: "P" }]} onClose={onClose} />);
    fireEvent.click(screen.getByTitle("Close B"));
    expect(onClose).toHaveBeenCalledWith("b");
    expect(selected()).toEqual(["A"]);
    expect(screen.queryByTitle("Close P")).toBeNull();
  });

  it("holds only tabs for assistive technology; Delete on a tab closes it where closing is allowed", async () => {
    const onClose = vi.fn();
    render(<Harness initial={[{ id: "a", label: "A" }, { id: "b", label: "B" }, { id: "pinned", label: "P" }]} onClose={onClose} />);
    expect(await graveAxeViolations()).toEqual([]);
    expect(within(screen.getByRole("tablist")).queryAllByRole("button")).toEqual([]);
    fireEvent.keyDown(screen.getByRole("tab", { name: "B" }), { key: "Delete" });
    expect(onClose).toHaveBeenCalledWith("b");
    fireEvent.keyDown(screen.getByRole("tab", { name: "P" }), { key: "Delete" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("tab", { name: "A" }).getAttribute("aria-keyshortcuts")).toBe("Delete");
    expect(screen.getByRole("tab", { name: "P" }).getAttribute("aria-keyshortcuts")).toBeNull();
  });

  it.each([
    ["allowed", true, 10, false, "New"],
    ["refused by the store", false, 10, true, "No room."],
    ["at the tab count", true, 3, true, "No room."],
  ])("new tab %s", (_name, canCreate, maxTabs, disabled, tooltip) => {
    render(<Harness initial={tabs} canCreate={canCreate} maxTabs={maxTabs} />);
    const button = screen.getByRole("button", { name: "New" }) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
    expect(button.title).toBe(tooltip);
    expect(button.parentElement?.title).toBe(tooltip);
  });
});

describe("a row wider than its room", () => {
  // The row is 300 pixels wide and holds 1,000 pixels of tabs.
  const widths = { clientWidth: 300, scrollWidth: 1000 };
  const stubRowWidths = (row: HTMLElement, sizes: { clientWidth: number; scrollWidth: number }) => {
    for (const [key, value] of Object.entries(sizes)) Object.defineProperty(row, key, { configurable: true, get: () => value });
  };
  const many = Array.from({ length: 6 }, (_, i) => ({ id: `t${i}`, label: `Conversation ${i}` }));

  it.each([
    ["at the start", { scrollLeft: 0, ...widths }, { before: false, after: true }],
    ["in the middle", { scrollLeft: 350, ...widths }, { before: true, after: true }],
    ["at the end, within a pixel", { scrollLeft: 699.5, ...widths }, { before: true, after: false }],
    ["all of it in room", { scrollLeft: 0, clientWidth: 300, scrollWidth: 300 }, { before: false, after: false }],
  ])("hides tabs %s", (_case, row, expected) => {
    expect(hiddenEnds(row)).toEqual(expected);
  });

  it.each([
    ["a vertical wheel turn", { deltaX: 0, deltaY: 120, deltaMode: 0 }, 120],
    ["a sideways one", { deltaX: -40, deltaY: 3, deltaMode: 0 }, -40],
    ["three lines", { deltaX: 0, deltaY: 3, deltaMode: 1 }, 48],
    ["a page", { deltaX: 0, deltaY: -1, deltaMode: 2 }, -300],
  ])("moves sideways by %s", (_case, event, expected) => {
    expect(wheelShift(event, 300)).toBe(expected);
  });

  it("has no scrollbar of its own and scrolls by the wheel and by the arrow buttons, each disabled at its end", () => {
    const { rerender } = render(<Harness initial={many} />);
    const row = screen.getByRole("tablist");
    expect(screen.queryByRole("button", { name: "Forward" })).toBeNull();
    stubRowWidths(row, widths);
    rerender(<Harness initial={[...many]} />);
    const back = screen.getByRole("button", { name: "Back" }) as HTMLButtonElement;
    const forward = screen.getByRole("button", { name: "Forward" }) as HTMLButtonElement;
    expect([back.disabled, forward.disabled]).toEqual([true, false]);

    fireEvent.wheel(row, { deltaY: 100 });
    expect(row.scrollLeft).toBe(100);
    expect([back.disabled, forward.disabled]).toEqual([false, false]);
    fireEvent.click(forward);
    expect(row.scrollLeft).toBe(340);
    fireEvent.click(forward);
    fireEvent.click(forward);
    expect(row.scrollLeft).toBe(700);
    expect([back.disabled, forward.disabled]).toEqual([false, true]);
    fireEvent.click(back);
    expect(row.scrollLeft).toBe(460);
    // The buttons are not tab stops: the keyboard moves between the tabs themselves.
    expect([back.tabIndex, forward.tabIndex]).toEqual([-1, -1]);
  });

  it("leaves the wheel alone when every tab is in room", () => {
    render(<Harness initial={many} />);
    const row = screen.getByRole("tablist");
    stubRowWidths(row, { clientWidth: 1000, scrollWidth: 1000 });
    fireEvent.wheel(row, { deltaY: 100 });
    expect(row.scrollLeft).toBe(0);
  });
});
