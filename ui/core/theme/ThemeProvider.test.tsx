// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installSettingsShell } from "../../test-support/shell_settings_store";
import { setFailureReporter } from "../telemetry/capture_failure";
import { recordReports } from "../../test-support/recorded_reports";
import { DARK_SCHEME_QUERY, type ThemeChoice } from "./theme";
import { ThemeProvider, useTheme } from "./ThemeProvider";

/** A stand-in for the operating system's colour-scheme wish, seen through matchMedia. */
function stubSystemScheme(prefersDark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const queries: string[] = [];
  const list = {
    get matches() {
      return prefersDark;
    },
    media: DARK_SCHEME_QUERY,
    addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", (query: string) => {
    queries.push(query);
    return list;
  });
  return {
    queries,
    listeners,
    set(next: boolean) {
      prefersDark = next;
      act(() => listeners.forEach((listener) => listener({ matches: next } as MediaQueryListEvent)));
    },
  };
}

let choose: (theme: ThemeChoice) => void = () => {};

function Probe() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  choose = setTheme;
  return (
    <p data-testid="theme">
      {theme}/{resolvedTheme}
    </p>
  );
}

const page = (props: { enableSystem?: boolean } = {}) => (
  <ThemeProvider defaultTheme="system" {...props}>
    <Probe />
  </ThemeProvider>
);

const shown = () => screen.getByTestId("theme").textContent;
const rootClasses = () => [...document.documentElement.classList].sort().join(" ");
const settle = () => act(async () => {});

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.className = "";
});

afterEach(() => {
  cleanup();
  delete window.webkit;
  setFailureReporter(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("theme outside the shell", () => {
  it.each<[string | null, boolean, string, string]>([
    [null, false, "system/light", "light"],
    [null, true, "system/dark", "dark"],
    ["light", true, "light/light", "light"],
    ["dark", false, "dark/dark", "dark"],
    ["system", true, "system/dark", "dark"],
    ["Dark", true, "system/dark", "dark"],
    ["sepia", false, "system/light", "light"],
  ])("stored %j with the system preferring dark %s -> %s, root class %s", async (stored, prefersDark, state, rootClass) => {
    const system = stubSystemScheme(prefersDark);
    if (stored !== null) window.localStorage.setItem("vite-ui-theme", stored);
    render(page());
    await settle();
    expect(shown()).toBe(state);
    expect(rootClasses()).toBe(rootClass);
    expect(system.queries).toContain("(prefers-color-scheme: dark)");
  });

  it("follows the system with no stored setting, without a reload", async () => {
    const system = stubSystemScheme(false);
    render(page());
    await settle();
    expect(rootClasses()).toBe("light");
    system.set(true);
    expect(shown()).toBe("system/dark");
    expect(rootClasses()).toBe("dark");
    system.set(false);
    expect(rootClasses()).toBe("light");
  });

  it("ignores the system while a fixed theme is chosen, and follows it again on system", async () => {
    const system = stubSystemScheme(false);
    render(page());
    await settle();
    act(() => choose("light"));
    system.set(true);
    expect(rootClasses()).toBe("light");
    act(() => choose("system"));
    expect(rootClasses()).toBe("dark");
  });

  it("keeps a choice across a restart", async () => {
    stubSystemScheme(false);
    render(page());
    await settle();
    act(() => choose("dark"));
    expect(rootClasses()).toBe("dark");
    expect(window.localStorage.getItem("vite-ui-theme")).toBe("dark");
    cleanup();
    document.documentElement.className = "";

    render(page());
    expect(rootClasses()).toBe("dark");
    await settle();
    expect(shown()).toBe("dark/dark");
  });

  it("stops listening to the system when unmounted", async () => {
    const system = stubSystemScheme(false);
    render(page());
    await settle();
    expect(system.listeners.size).toBe(1);
    cleanup();
    expect(system.listeners.size).toBe(0);
  });

  it("reads system as light without matchMedia or with following the system switched off", async () => {
    vi.stubGlobal("matchMedia", undefined);
    render(page());
    await settle();
    expect(shown()).toBe("system/light");
    cleanup();
    stubSystemScheme(true);
    render(page({ enableSystem: false }));
    await settle();
    expect(shown()).toBe("system/light");
  });

  it("ignores a choice that is none of the three", async () => {
    stubSystemScheme(false);
    render(page());
    await settle();
    act(() => choose("sepia" as ThemeChoice));
    expect(shown()).toBe("system/light");
    expect(window.localStorage.getItem("vite-ui-theme")).toBeNull();
  });

  it("fails outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useTheme must be used within a ThemeProvider");
  });
});

describe("theme in the shell", () => {
  it("paints with the local mirror, then takes the stored setting", async () => {
    stubSystemScheme(false);
    window.localStorage.setItem("vite-ui-theme", "light");
    const shell = installSettingsShell({ "vite-ui-theme": "dark" }, { holdReads: true });
    render(page());
    await settle();
    expect(rootClasses()).toBe("light");
    shell.release();
    await settle();
    expect(shown()).toBe("dark/dark");
    expect(rootClasses()).toBe("dark");
  });

  it("ignores an invalid stored value", async () => {
    stubSystemScheme(true);
    installSettingsShell({ "vite-ui-theme": "neon" });
    render(page());
    await settle();
    expect(shown()).toBe("system/dark");
  });

  it("copies a theme found only in local storage into the store", async () => {
    stubSystemScheme(false);
    window.localStorage.setItem("vite-ui-theme", "dark");
    const shell = installSettingsShell();
    render(page());
    await settle();
    expect(shell.file.get("vite-ui-theme")).toBe("dark");
  });

  it("does not let the stored setting undo a choice made before it arrived", async () => {
    stubSystemScheme(false);
    const shell = installSettingsShell({ "vite-ui-theme": "light" }, { holdReads: true });
    render(page());
    await settle();
    act(() => choose("dark"));
    shell.release();
    await settle();
    expect(shown()).toBe("dark/dark");
  });

  it("reports a failed store write and still mirrors the choice", async () => {
    stubSystemScheme(false);
    const reports = recordReports();
    const shell = installSettingsShell();
    render(page());
    await settle();
    shell.failing.add("set");
    act(() => choose("dark"));
    await settle();
    expect(window.localStorage.getItem("vite-ui-theme")).toBe("dark");
    expect(shell.file.has("vite-ui-theme")).toBe(false);
    expect(reports.all.map((r) => [r.context.tags["feature"], r.context.tags["settings_action"]])).toEqual([["settings", "save-user-setting"]]);
  });
});
