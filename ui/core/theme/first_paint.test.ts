import { readFileSync } from "node:fs";

import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./tokens.css", import.meta.url), "utf8");
const entry = readFileSync(new URL("../../index.html", import.meta.url), "utf8");

/** The value of a token in the first rule with exactly this selector at the start of a line. */
function token(source: string, selector: string, name: string): string | undefined {
  const at = source.search(new RegExp(`^\\s*${selector.replace(/[.()\-:]/g, "\\$&")} \\{`, "m"));
  if (at < 0) return undefined;
  const body = source.slice(source.indexOf("{", at) + 1, source.indexOf("}", at));
  return new RegExp(`(?:^|[\\s;])${name}:\\s*([^;]+);`).exec(body)?.[1]?.trim();
}

describe("the entry page's first paint", () => {
  // The entry page paints before any style sheet or script has arrived; its colours must be the theme's.
  it.each([
    ["light by default", "html", "#fef4ee", "#130c0c"],
    ["light when chosen", "html.light", "#fef4ee", "#130c0c"],
    ["dark when chosen", "html.dark", "#130c0c", "#b4a49b"],
  ])("%s", (_case, selector, background, color) => {
    expect(token(entry, selector, "background")).toBe(background);
    expect(token(entry, selector, "color")).toBe(color);
  });

  it("uses the token values of both appearances", () => {
    expect(token(css, ":root", "--background")).toBe(token(entry, "html", "background"));
    expect(token(css, ":root", "--foreground")).toBe(token(entry, "html", "color"));
    expect(token(css, ".dark", "--background")).toBe(token(entry, "html.dark", "background"));
    expect(token(css, ".dark", "--foreground")).toBe(token(entry, "html.dark", "color"));
  });

  it("follows the system's dark appearance until the page applies the stored choice", () => {
    const media = entry.indexOf("@media (prefers-color-scheme: dark)");
    expect(media).toBeGreaterThan(0);
    const inside = entry.slice(media, entry.indexOf("}", entry.indexOf("}", media) + 1));
    expect(inside).toContain("background: #130c0c;");
    expect(inside).toContain("color: #b4a49b;");
  });

  it("runs no inline script, which the security policy would refuse", () => {
    expect(entry).not.toMatch(/<script(?![^>]*\ssrc=)[^>]*>/);
  });
});
