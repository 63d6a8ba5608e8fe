import { DEFAULT_LOCALE, createTranslator, loadedMessages, localeOrDefault } from "../core/languages";
import { STORAGE_NAMES } from "../base/storage_names";
import { readMirroredUserSetting } from "../core/user_settings";

/**
 * Shown instead of the page when it was built without valid settings: nothing else can work then, not even
 * the providers, so the language comes straight from the local mirror of the setting.
 */
export function BuildSettingsErrorScreen({ problems }: { problems: readonly string[] }) {
  const chosen = localeOrDefault(readMirroredUserSetting(STORAGE_NAMES.appLocale));
  // The page loads the chosen language's texts before it renders, or the default language's instead.
  const locale = loadedMessages(chosen) !== undefined ? chosen : DEFAULT_LOCALE;
  const t = createTranslator(locale, loadedMessages(locale) ?? {});
  return (
    <main className="build-settings-error">
      <h1>{t("settings.invalidBuild.title")}</h1>
      <ul>
        {problems.map((p) => (
          <li key={p}>{p}</li>
        ))}
      </ul>
    </main>
  );
}
