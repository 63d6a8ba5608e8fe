// The modules the build makes itself (plugins in vite.config.ts).

declare module "virtual:start-form-texts" {
  /** Per language, the sign-in form's texts by key (build-support/start_form_texts.ts). */
  const texts: Readonly<Record<import("../core/languages/locales").Locale, import("../auth/start_form_keys").StartFormTexts>>;
  export default texts;
}
