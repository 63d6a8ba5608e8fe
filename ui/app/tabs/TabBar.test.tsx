// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { TabBar, tabIndexForKey, type TabBarTab } from "./TabBar";

afterEach(cleanup);

const texts = { newTab: "New", closeTab: "Close", defaultLabel: "Untitled", newTabDisabledTooltip: "No room." };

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
    fireEvent.click(screen.getByRole("button", { name: "Close B" }));
    expect(onClose).toHaveBeenCalledWith("b");
    expect(selected()).toEqual(["A"]);
    expect(screen.queryByRole("button", { name: "Close P" })).toBeNull();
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
