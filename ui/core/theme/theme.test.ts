// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { applyResolvedTheme, isThemeChoice, resolveTheme, type ResolvedTheme, type ThemeChoice } from "./theme";

describe("theme resolution", () => {
  it.each<[ThemeChoice, boolean, ResolvedTheme]>([
    ["light", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["system", false, "light"],
    ["system", true, "dark"],
  ])("%s with the system preferring dark %s -> %s", (choice, prefersDark, resolved) => {
    expect(resolveTheme(choice, prefersDark)).toBe(resolved);
  });

  it.each([
    ["light", true],
    ["dark", true],
    ["system", true],
    ["Dark", false],
    ["auto", false],
    ["", false],
    [null, false],
    [1, false],
  ])("stored %j is a valid choice: %s", (stored, valid) => expect(isThemeChoice(stored)).toBe(valid));

  it.each<[string, ResolvedTheme, string]>([
    ["", "dark", "dark"],
    ["light", "dark", "dark"],
    ["dark", "light", "light"],
    ["light dark", "light", "light"],
    ["keep dark", "light", "keep light"],
  ])("root with classes %j set to %s has %j", (before, theme, after) => {
    const root = document.createElement("html");
    root.className = before;
    applyResolvedTheme(root, theme);
    expect(root.className).toBe(after);
  });
});
