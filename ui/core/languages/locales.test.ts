import { describe, expect, it } from "vitest";

import { DEFAULT_LOCALE, LOCALES, isLocale, localeOrDefault } from "./locales";

describe("interface languages", () => {
  it("are listed in menu order under their own names", () => {
    expect(LOCALES).toEqual([
      { code: "en", name: "English" },
      { code: "es", name: "Español" },
      { code: "zh", name: "简体中文" },
      { code: "zh-Hant", name: "繁體中文" },
    ]);
    expect(DEFAULT_LOCALE).toBe("en");
  });

  it.each([
    ["en", "en"],
    ["es", "es"],
    ["zh", "zh"],
    ["zh-Hant", "zh-Hant"],
    ["zh-hant", "en"],
    ["zh-Hans", "en"],
    ["ZH", "en"],
    ["es-ES", "en"],
    [" es", "en"],
    ["fr", "en"],
    ["", "en"],
    [null, "en"],
    [undefined, "en"],
    [7, "en"],
    [["es"], "en"],
  ])("a stored %j means %s", (stored, locale) => {
    expect(localeOrDefault(stored)).toBe(locale);
    expect(isLocale(stored)).toBe(stored === locale);
  });
});
