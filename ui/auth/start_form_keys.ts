// The texts the sign-in form of the first script shows. The build copies them, and only them, out of
// every language's catalogue into that script (build-support/start_form_texts.ts), so that the form is
// painted without waiting for a catalogue to load.

import type { TextKey } from "../core/languages/catalogue";

export const START_FORM_TEXT_KEYS = [
  "common.switchLanguage",
  "auth.email",
  "auth.password",
  "auth.signIn.title",
  "auth.signIn.description",
  "auth.signIn.forgotPassword",
  "auth.signIn.submit",
  "auth.signIn.noAccount",
  "auth.signIn.signUpLink",
] as const satisfies readonly TextKey[];

export type StartFormTextKey = (typeof START_FORM_TEXT_KEYS)[number];

/** The form's texts in one language, by key. */
export type StartFormTexts = Readonly<Partial<Record<StartFormTextKey, string>>>;
