// Each language's catalogue is a module of its own, loaded when that language is first shown: the page's
// first script carries none of them.

import { reportException } from "../telemetry/capture_failure";
import { flattenCatalogue, type Catalogue, type FlatMessages } from "./catalogue";
import { DEFAULT_LOCALE, type Locale } from "./locales";

const LOADERS: Readonly<Record<Locale, () => Promise<Catalogue>>> = {
  en: () => import("../texts/en").then((m) => m.en),
  es: () => import("../texts/es").then((m) => m.es),
  zh: () => import("../texts/zh").then((m) => m.zh),
  "zh-Hant": () => import("../texts/zh_hant").then((m) => m.zhHant),
};

const loaded = new Map<Locale, FlatMessages>();
const loading = new Map<Locale, Promise<FlatMessages>>();

/** The flattened catalogue of a language once it has been loaded. */
export function loadedMessages(locale: Locale): FlatMessages | undefined {
  return loaded.get(locale);
}

/** Loads and flattens a language's catalogue once; a failed load is tried again on the next call. */
export function loadMessages(locale: Locale): Promise<FlatMessages> {
  const known = loaded.get(locale);
  if (known !== undefined) return Promise.resolve(known);
  let pending = loading.get(locale);
  if (pending === undefined) {
    pending = LOADERS[locale]().then(
      (catalogue) => {
        const messages = flattenCatalogue(catalogue);
        loaded.set(locale, messages);
        loading.delete(locale);
        return messages;
      },
      (error: unknown) => {
        loading.delete(locale);
        throw error;
      },
    );
    loading.set(locale, pending);
  }
  return pending;
}

/** A language's texts that could not be loaded: logged for the developer and reported. */
export function reportMessagesLoadFailure(locale: Locale, error: unknown): void {
  console.error("[languages] cannot load the texts of", locale, error);
  reportException(error, { locale });
}

/**
 * The catalogue the page starts with: the chosen language's, or the default language's when that one
 * cannot be loaded (a failure that is reported), so the page always has texts to show.
 */
export async function loadStartingMessages(locale: Locale): Promise<void> {
  try {
    await loadMessages(locale);
  } catch (error) {
    reportMessagesLoadFailure(locale, error);
    if (locale !== DEFAULT_LOCALE) await loadMessages(DEFAULT_LOCALE);
  }
}
