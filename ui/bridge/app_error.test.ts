import { describe, expect, it } from "vitest";

import { errorMessageOf, isAppErrorAnswer } from "./app_error";

describe("isAppErrorAnswer", () => {
  it.each([
    [{ Upload: "upload failed" }, true],
    [{ PathValidation: "" }, true],
    [{ Upload: 5 }, false],
    [{ Upload: "a", Io: "b" }, false],
    [{ Nope: "x" }, false],
    [{}, false],
    [["Upload", "x"], false],
    ["Upload", false],
    [null, false],
  ])("%j -> %s", (value, expected) => {
    expect(isAppErrorAnswer(value)).toBe(expected);
  });
});

describe("errorMessageOf", () => {
  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [{ Upload: "upload failed" }, "upload failed"],
    [{ Database: "" }, "Database"],
    [{ message: "from message" }, "from message"],
    [{ a: "one", b: "  ", c: 3, d: "two" }, "one; two"],
    [{}, "Unknown error"],
    [42, "Unknown error"],
    [null, "Unknown error"],
  ])("%j -> %s", (value, expected) => {
    expect(errorMessageOf(value)).toBe(expected);
  });
});
