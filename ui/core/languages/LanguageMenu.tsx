// The language menu of the authentication views: the languages by their own names, the button's label in
// the current language.

import { ChoiceMenu } from "../ui/choice_menu";
import { LOCALES } from "./locales";
import { useLocale } from "./LocaleProvider";
import { useTranslator } from "./MessageProvider";

const CHOICES = LOCALES.map((l) => ({ value: l.code, label: l.name }));

function GlobeIcon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <circle cx="12" cy="12" r="10" />
      <path d="M2 12h20M12 2a15 15 0 0 1 0 20M12 2a15 15 0 0 0 0 20" />
    </svg>
  );
}

export function LanguageMenu() {
  const { locale, setLocale } = useLocale();
  const t = useTranslator();
  return <ChoiceMenu label={t("common.switchLanguage")} icon={<GlobeIcon />} choices={CHOICES} current={locale} onChoose={setLocale} />;
}
