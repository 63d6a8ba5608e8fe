// @vitest-environment jsdom
// A tab's unsaved choice survives a reload of the same stored values (the reload that follows a save in
// another tab) and gives way when the stored value itself changed.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { PageProviders, stubBrowserGaps } from "../test-support/page_providers";
import { eventually } from "../test-support/eventually";
import { orgSettingsRow } from "../test-support/org_settings_rows";
import SidecarCacheSettingsTab from "./SidecarCacheSettingsTab";
import type { SettingsTabProps } from "./tab_props";

beforeEach(stubBrowserGaps);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function tab(row: SettingsTabProps["row"], save: SettingsTabProps["save"]) {
  return (
    <PageProviders path="/settings">
      <SidecarCacheSettingsTab row={row} readOnly={false} save={save} onSaved={() => {}} />
    </PageProviders>
  );
}

describe("pending settings edits", () => {
  it("keep a choice across a reload of equal values and yield to a changed stored value", async () => {
    const save = vi.fn(async () => ({ success: true as const }));
    const view = render(tab(orgSettingsRow({ sidecar_cache_retention: "never", delimiter: "-" }), save));
    fireEvent.click(screen.getByTestId("retention-value"));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "3 days" }));
    expect(screen.getByTestId("retention-value").textContent).toBe("3 days");

    // The page reloads the row after another tab saved: a new object, the same retention.
    view.rerender(tab(orgSettingsRow({ sidecar_cache_retention: "never", delimiter: "." }), save));
    expect(screen.getByTestId("retention-value").textContent).toBe("3 days");
    fireEvent.click(screen.getByRole("button", { name: "Save Cache Settings" }));
    await eventually(() => expect(save).toHaveBeenCalledWith({ sidecar_cache_retention: "3d" }));

    // Someone else stored another value: that is what the tab shows now.
    view.rerender(tab(orgSettingsRow({ sidecar_cache_retention: "30d", delimiter: "." }), save));
    expect(screen.getByTestId("retention-value").textContent).toBe("30 days");
  });
});
