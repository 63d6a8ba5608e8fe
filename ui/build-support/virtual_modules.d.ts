// The modules the build makes itself (plugins in vite.config.ts).

declare module "virtual:start-form-texts" {
  /** Per language code, the sign-in form's texts by key (build-support/start_form_texts.ts). */
  const texts: Readonly<Record<string, Readonly<Record<string, string>>>>;
  export default texts;
}
