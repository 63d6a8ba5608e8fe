import { describe, expect, it } from "vitest";

import { activeSelectionChanged } from "./selection_change";

describe("activeSelectionChanged", () => {
  it.each([
    [undefined, "a", true],
    [undefined, null, false],
    ["a", "a", false],
    ["a", "b", true],
    ["a", null, true],
    [null, null, false],
    [null, "a", true],
  ] as const)("%s -> %s: %s", (previous, next, expected) => {
    expect(activeSelectionChanged(previous, next)).toBe(expected);
  });
});
