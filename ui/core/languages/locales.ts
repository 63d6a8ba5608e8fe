// The interface languages, in menu order, each with the name it is listed under.

export const LOCALES = [
  { code: "en", name: "English" },
  { code: "es", name: "Español" },
  { code: "zh", name: "简体中文" },
  { code: "zh-Hant", name: "繁體中文" },
] as const;

export type Locale = (typeof LOCALES)[number]["code"];

export const DEFAULT_LOCALE: Locale = "en";

const CODES: ReadonlySet<string> = new Set(LOCALES.map((l) => l.code));

/** Only the four codes exactly as written count; anything else stored is ignored. */
export function isLocale(value: unknown): value is Locale {
  return typeof value === "string" && CODES.has(value);
}

export function localeOrDefault(value: unknown): Locale {
  return isLocale(value) ? value : DEFAULT_LOCALE;
}
