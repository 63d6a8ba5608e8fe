import { describe, expect, it } from "vitest";

import { startsAtSignInForm } from "./start_route";

describe("startsAtSignInForm", () => {
  it.each([
    ["/sign-in", true],
    ["/", true],
    ["/index.html", true],
    ["/sign-up", false],
    ["/forgot-password", false],
    ["/settings", false],
    ["/sign-in/", false],
  ])("%s: %s", (path, expected) => expect(startsAtSignInForm(path)).toBe(expected));
});
