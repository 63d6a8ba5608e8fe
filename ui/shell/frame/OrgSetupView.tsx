// Shown to a signed-in user without an organisation, and when the list could not be read: never a dead
// end, since the person can try again, sign out, and change the language and the theme.

import { useState } from "react";

import { useScopedTranslator } from "../../core/languages";
import { ChoiceDropdown } from "../sidebar/ChoiceDropdown";
import { useLanguageAndThemeChoices } from "../sidebar/AccountMenu";

export function OrgSetupView({
  title,
  text,
  onRetry,
  onSignOut,
}: {
  title: string;
  text?: string;
  onRetry(): Promise<void>;
  onSignOut(): void;
}) {
  const t = useScopedTranslator("orgSetup");
  const { locale, setLocale, theme, setTheme, languages, themes } = useLanguageAndThemeChoices();
  const [checking, setChecking] = useState(false);
  const retry = async () => {
    setChecking(true);
    try {
      await onRetry();
    } finally {
      setChecking(false);
    }
  };
  return (
    <main id="main-content" className="org-state">
      <h1>{title}</h1>
      {text !== undefined && <p>{text}</p>}
      <div className="org-state-actions">
        <button type="button" className="primary" disabled={checking} onClick={() => void retry()}>
          {checking ? t("checking") : t("retry")}
        </button>
        <button type="button" onClick={onSignOut}>
          {t("signOut")}
        </button>
      </div>
      <div className="org-state-preferences">
        <ChoiceDropdown label={t("language")} choices={languages} current={locale} onChoose={setLocale} />
        <ChoiceDropdown label={t("theme")} choices={themes} current={theme} onChoose={setTheme} />
      </div>
    </main>
  );
}
