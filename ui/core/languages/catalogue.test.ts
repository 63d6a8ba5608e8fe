import { IntlMessageFormat } from "intl-messageformat";
import { describe, expect, it } from "vitest";

import { flattenCatalogue } from "./catalogue";
import { LOCALES } from "./locales";
import { messagesOf } from "./all_messages";

const placeholders = (message: string) => [...message.matchAll(/\{\s*(\w+)/g)].map((m) => m[1]).sort();

describe("flattenCatalogue", () => {
  it.each([
    [{}, {}],
    [{ a: "A" }, { a: "A" }],
    [{ app: { update: { title: "T" } } }, { "app.update.title": "T" }],
    [{ routeError: { "404": { title: "Gone" } }, x: "X" }, { "routeError.404.title": "Gone", x: "X" }],
    [{ g: { a: "1", h: { b: "2" }, c: "3" } }, { "g.a": "1", "g.h.b": "2", "g.c": "3" }],
  ])("%j -> %j", (nested, flat) => expect(flattenCatalogue(nested)).toEqual(flat));
});

describe("the four catalogues", () => {
  const english = messagesOf("en");
  const englishKeys = Object.keys(english).sort();

  it("hold English texts under the keys the views use", () => {
    expect(english["common.loading"]).toBe("Loading...");
    expect(english["routeError.404.title"]).toBe("Page not found");
    expect(english["auth.signUp.successText"]).toBe("Verification email sent to {email}.");
    expect(english["auth.error.weakPasswordReasons.other"]).toBe("Password issue: {reason}");
  });

  it.each(LOCALES.map((l) => l.code))("%s holds exactly the English keys", (locale) => {
    expect(Object.keys(messagesOf(locale)).sort()).toEqual(englishKeys);
  });

  it.each(LOCALES.filter((l) => l.code !== "en").map((l) => l.code))("%s translates every text", (locale) => {
    const messages = messagesOf(locale);
    // Keys whose translation may equal the English text (names, numbers).
    const sameEverywhere = new Set([
      "app.sidebar.brand",
      "app.settings.orgProfile.fields.phone.placeholder",
      "app.settings.orgProfile.fields.website.placeholder",
      "app.settings.orgProfile.fields.orgDomain.placeholder",
    ]);
    const same = englishKeys.filter((key) => messages[key] === english[key] && !sameEverywhere.has(key));
    expect(same).toEqual([]);
  });

  it.each(LOCALES.map((l) => l.code))("%s names the same placeholders as English in every text", (locale) => {
    const messages = messagesOf(locale);
    const differing = englishKeys.filter((key) => placeholders(messages[key] ?? "").join() !== placeholders(english[key] ?? "").join());
    expect(differing).toEqual([]);
  });

  it.each(LOCALES.map((l) => l.code))("%s shows a count in one wording: no plural or select forms", (locale) => {
    const forms = Object.entries(messagesOf(locale)).filter(([, message]) => /\{\s*\w+\s*,/.test(message));
    expect(forms).toEqual([]);
  });

  it.each(LOCALES.map((l) => l.code))("every %s text parses and formats with its placeholders", (locale) => {
    for (const [key, message] of Object.entries(messagesOf(locale))) {
      const values = Object.fromEntries(placeholders(message).map((name) => [name, `<${name}>`]));
      const shown = String(new IntlMessageFormat(message, locale).format<string>(values));
      for (const name of placeholders(message)) expect(shown, key).toContain(`<${name}>`);
      // Apostrophes are literal in every text, never an ICU quote that would swallow text.
      expect(shown.replace(/<\w+>/g, ""), key).toBe(message.replace(/\{\s*\w+\s*\}/g, ""));
    }
  });
});
