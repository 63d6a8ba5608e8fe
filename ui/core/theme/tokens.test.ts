import { readFileSync } from "node:fs";

import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./tokens.css", import.meta.url), "utf8");

/** The declarations of the first rule with exactly this selector outside any at-rule. */
function rule(selector: string): Map<string, string> {
  // Rules inside at-rules are indented, so a match at the start of a line is outside them.
  const outside = css;
  const at = outside.search(new RegExp(`^${selector.replace(/[.[\]"()]/g, "\\$&")} \\{`, "m"));
  expect(at, selector).toBeGreaterThanOrEqual(0);
  const body = outside.slice(outside.indexOf("{", at) + 1, outside.indexOf("}", at));
  return new Map([...body.matchAll(/(--[\w-]+|[\w-]+):\s*([^;]+);/g)].map((m) => [m[1] as string, (m[2] as string).trim()]));
}

const light = rule(":root");
const dark = rule(".dark");
const darkValue = (token: string) => dark.get(token) ?? light.get(token);

describe("design tokens", () => {
  it.each([
    ["--background", "#fef4ee", "#130c0c"],
    ["--foreground", "#130c0c", "#b4a49b"],
    ["--card", "#fff", "#1f0f14"],
    ["--primary", "#1f0f14", "#d3a947"],
    ["--primary-foreground", "#fef4ee", "#130c0c"],
    ["--muted-foreground", "#5a5451", "#958d8a"],
    ["--accent", "#e6be8a", "#e6be8a"],
    ["--destructive", "#b5362d", "#e06254"],
    ["--border", "#1f0f14", "#33201b"],
    ["--separator", "#ddd6d2", "#372a27"],
    ["--ring", "#1f0f14", "#d3a947"],
    ["--chart-6", "#dcc363", "#dcc363"],
    ["--kqdw-classifying", "#f28e42", "#f28e42"],
    ["--kqdw-completed", "var(--chart-2)", "var(--chart-2)"],
    ["--sidebar", "#f8efe2", "#1f0f14"],
    ["--sidebar-primary", "#1f0f14", "#33201b"],
    ["--link-on-primary-hover", "#d5b182", "#522217"],
    ["--envelope-glow", "#e4bd8a", "#8d6b39"],
    ["--letter-lines", "#d4d8de", "#d4d8de"],
    ["--calendar-header", "#b94642", "#a43a3d"],
    ["--calendar-page-shadow", "#cac2be", "#0f0a08"],
    ["--calendar-glow", "#ce7069", "#843c38"],
    ["--radius", "0.625rem", "0.625rem"],
  ])("%s is %s in light and %s in dark", (token, lightValue, darkHex) => {
    expect(light.get(token)).toBe(lightValue);
    expect(darkValue(token)).toBe(darkHex);
  });

  it("gives every colour of both sets in LAB as well", () => {
    const supports = css.slice(css.indexOf("@supports (color: lab(0% 0 0))"));
    for (const [token, value] of [...light, ...dark]) {
      if (!value.startsWith("#")) continue;
      expect(supports, token).toMatch(new RegExp(`${token}: lab\\(`));
    }
  });

  it("puts the Chinese serif face first on Chinese pages' level-1 headings", () => {
    expect(rule('html[lang="zh"] h1').get("font-family")).toBe('"Noto Serif CJK SC", "Libre Baskerville", serif');
    expect(rule('html[lang="zh-Hant"] h1').get("font-family")).toBe('"Noto Serif CJK TC", "Libre Baskerville", serif');
    expect(light.get("--font-serif")).toBe('"Libre Baskerville", "Noto Serif CJK SC", "Noto Serif CJK TC", serif');
  });
});
