// Every catalogue at once, read synchronously: for the tests and tools that check or show several
// languages side by side. The page itself loads one language at a time (catalogues.ts).

import type { Catalogue, FlatMessages } from "./catalogue";
import { flattenCatalogue } from "./catalogue";
import type { Locale } from "./locales";
import { en } from "../texts/en";
import { es } from "../texts/es";
import { zh } from "../texts/zh";
import { zhHant } from "../texts/zh_hant";

export const CATALOGUES: Readonly<Record<Locale, Catalogue>> = { en, es, zh, "zh-Hant": zhHant };

const flattened = new Map<Locale, FlatMessages>();

/** The flattened catalogue of a language, built once. */
export function messagesOf(locale: Locale): FlatMessages {
  let messages = flattened.get(locale);
  if (messages === undefined) {
    messages = flattenCatalogue(CATALOGUES[locale]);
    flattened.set(locale, messages);
  }
  return messages;
}
