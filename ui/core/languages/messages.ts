// Message lookup and formatting: ICU message texts with named arguments, one translator per language.

import { IntlMessageFormat } from "intl-messageformat";

import type { FlatMessages, KeyIn, TextGroup, TextKey } from "./catalogue";
import type { Locale } from "./locales";

export type MessageValues = Readonly<Record<string, string | number | Date>>;

export type Translate = (key: TextKey, values?: MessageValues) => string;

export type ScopedTranslate<G extends TextGroup> = (key: KeyIn<G>, values?: MessageValues) => string;

/**
 * A translator over a flattened catalogue. A key the catalogue lacks answers the dotted key itself,
 * without any notice, so a missing text is visible but never breaks a view. A text that does not parse,
 * or lacks a value it names, is shown as written; that fault is logged for the developer.
 */
export function createTranslator(locale: Locale, messages: FlatMessages): Translate {
  const compiled = new Map<string, IntlMessageFormat | null>();
  const compile = (key: string): IntlMessageFormat | null => {
    let format = compiled.get(key);
    if (format === undefined) {
      const message = messages[key];
      format = message === undefined ? null : safeCompile(message, locale);
      compiled.set(key, format);
    }
    return format;
  };
  return (key, values = {}) => {
    const message = messages[key];
    if (message === undefined) return key;
    const format = compile(key);
    if (format === null) return message;
    try {
      return String(format.format<string>(values));
    } catch (error) {
      console.error("[languages] cannot format message:", key, error);
      return message;
    }
  };
}

function safeCompile(message: string, locale: Locale): IntlMessageFormat | null {
  try {
    return new IntlMessageFormat(message, locale);
  } catch (error) {
    console.error("[languages] cannot parse message:", message, error);
    return null;
  }
}

/** A translator for the keys under one group: `scoped("signIn.title")` looks up "auth.signIn.title". */
export function scopeTranslator<G extends TextGroup>(translate: Translate, group: G): ScopedTranslate<G> {
  return (key, values) => translate(`${group}.${key}` as TextKey, values);
}
