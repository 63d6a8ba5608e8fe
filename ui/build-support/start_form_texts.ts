// Makes the module "virtual:start-form-texts": the sign-in form's texts in every language, read out of
// the catalogues when the page is built, so that the first script carries these few texts instead of
// loading a catalogue before the form can be painted.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInNewContext } from "node:vm";

import { transformWithEsbuild, type Plugin } from "vite";

import { START_FORM_TEXT_KEYS } from "../auth/start_form_keys";
import { flattenCatalogue, type FlatMessages } from "../core/languages/catalogue";
import type { Locale } from "../core/languages/locales";

const MODULE = "virtual:start-form-texts";
const RESOLVED = `\0${MODULE}`;

const TEXTS_DIR = fileURLToPath(new URL("../core/texts/", import.meta.url));
const CATALOGUE_FILES: Readonly<Record<Locale, string>> = { en: "en.ts", es: "es.ts", zh: "zh.ts", "zh-Hant": "zh_hant.ts" };

type Nested = Parameters<typeof flattenCatalogue>[0];

/** The one catalogue a texts file exports. Such a file imports nothing but types. */
async function catalogueIn(file: string): Promise<Nested> {
  const { code } = await transformWithEsbuild(readFileSync(file, "utf8"), file, { loader: "ts", format: "cjs" });
  const module = { exports: {} as Record<string, unknown> };
  const refuse = (name: string) => {
    throw new Error(`${file} imports ${name}: a catalogue must be plain data`);
  };
  runInNewContext(code, { module, exports: module.exports, require: refuse });
  const exported = Object.values(module.exports);
  if (exported.length !== 1 || typeof exported[0] !== "object" || exported[0] === null) {
    throw new Error(`${file} must export exactly one catalogue`);
  }
  return exported[0] as Nested;
}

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
export async function startFormTextsModule(): Promise<string> {
  const texts: Record<string, Record<string, string>> = {};
  for (const [locale, name] of Object.entries(CATALOGUE_FILES) as [Locale, string][]) {
    texts[locale] = formTexts(locale, flattenCatalogue(await catalogueIn(join(TEXTS_DIR, name))));
  }
  return `export default ${JSON.stringify(texts)};\n`;
}

export function startFormTextsPlugin(): Plugin {
  return {
    name: "ondrel-start-form-texts",
    resolveId: (id) => (id === MODULE ? RESOLVED : null),
    async load(id) {
      if (id !== RESOLVED) return null;
      for (const name of Object.values(CATALOGUE_FILES)) this.addWatchFile(join(TEXTS_DIR, name));
      return startFormTextsModule();
    },
  };
}
