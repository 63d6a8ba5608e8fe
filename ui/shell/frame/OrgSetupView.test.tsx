// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { PageProviders, stubBrowserGaps } from "../../test-support/page_providers";
import { OrgSetupView } from "./OrgSetupView";

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.className = "";
  stubBrowserGaps();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("organisation setup view", { timeout: 30_000 }, () => {
  it("offers trying again, signing out, the language and the theme", async () => {
    let finish: () => void = () => {};
    const onRetry = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const onSignOut = vi.fn();
    render(
      <PageProviders>
        <OrgSetupView title="No organization yet" onRetry={onRetry} onSignOut={onSignOut} />
      </PageProviders>,
    );
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    // While the check runs the button says so and cannot be pressed twice.
    const checking = screen.getByRole("button", { name: "Checking..." }) as HTMLButtonElement;
    expect(checking.disabled).toBe(true);
    await act(async () => finish());
    expect((screen.getByRole("button", { name: "Try again" }) as HTMLButtonElement).disabled).toBe(false);

    fireEvent.keyDown(screen.getByRole("button", { name: "Theme" }), { key: "Enter" });
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    expect(document.documentElement.className).toBe("dark");

    fireEvent.keyDown(screen.getByRole("button", { name: "Language" }), { key: "Enter" });
    fireEvent.click(screen.getByRole("menuitemradio", { name: "简体中文" }));
    await act(async () => {});
    expect(document.documentElement.lang).toBe("zh");
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "重试" })).toBeTruthy();
  });
});
