// The sign-in form's texts in every language, as the build took them from the catalogues.

import built from "virtual:start-form-texts";

import type { Locale } from "../core/languages/locales";
import type { StartFormTexts } from "./start_form_keys";

/** What the first script paints the form with in `locale`. */
export function startFormTexts(locale: Locale): StartFormTexts {
  return built[locale];
}
