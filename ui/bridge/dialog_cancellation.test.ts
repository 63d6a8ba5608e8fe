import { describe, expect, it } from "vitest";

import { DialogCancellationError, isDialogCancellation } from "./dialog_cancellation";

describe("isDialogCancellation", () => {
  it("knows the cancellation error and any error of that name", () => {
    const error = new DialogCancellationError();
    expect(error.message).toBe("");
    expect(isDialogCancellation(error)).toBe(true);
    const named = new Error("x");
    named.name = "DialogCancellationError";
    expect(isDialogCancellation(named)).toBe(true);
    expect(isDialogCancellation(new Error("Dialog cancelled."))).toBe(false);
  });

  it.each([
    ["Dialog cancelled.", true],
    ["  USER CANCELED the pick ", true],
    ["user cancelled", true],
    ["dialog canceled", true],
    ["cancelled", false],
    ["PDF export failed.", false],
  ])("the text %j -> %s", (text, expected) => {
    expect(isDialogCancellation(text)).toBe(expected);
  });

  it.each([null, undefined, 3, { PathValidation: "Dialog cancelled." }])("%j is no cancellation", (value) => {
    expect(isDialogCancellation(value)).toBe(false);
  });
});
