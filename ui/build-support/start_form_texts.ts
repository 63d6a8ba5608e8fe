// Makes the module "virtual:start-form-texts": the sign-in form's texts in every language, read out of
// the catalogues when the page is built, so that the first script carries these few texts instead of
// loading a catalogue before the form can be painted.

import type { Plugin } from "vite";

import { START_FORM_TEXT_KEYS } from "../auth/start_form_keys";
import { messagesOf } from "../core/languages/all_messages";
import type { FlatMessages } from "../core/languages/catalogue";
import { LOCALES, type Locale } from "../core/languages/locales";

const MODULE = "virtual:start-form-texts";
const RESOLVED = `\0${MODULE}`;

function formTexts(locale: Locale, messages: FlatMessages): Record<string, string> {
  return Object.fromEntries(
    START_FORM_TEXT_KEYS.map((key) => {
      const text = messages[key];
      if (text === undefined) throw new Error(`the ${locale} catalogue has no text ${key} for the sign-in form`);
      return [key, text];
    }),
  );
}

/** The module's code: the form's texts per language. */
export function startFormTextsModule(): string {
  const texts = Object.fromEntries(LOCALES.map(({ code }) => [code, formTexts(code, messagesOf(code))]));
  return `export default ${JSON.stringify(texts)};\n`;
}

export function startFormTextsPlugin(): Plugin {
  return {
    name: "ondrel-start-form-texts",
    resolveId: (id) => (id === MODULE ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? startFormTextsModule() : null),
  };
}
