// The chosen interface language: painted at once from the local mirror, then taken from the stored
// user setting; a change is stored and applied at once.

import { createContext, useContext, useLayoutEffect, useMemo, type ReactNode } from "react";

import { STORAGE_NAMES } from "../../base/storage_names";
import { useRememberedSetting } from "../use_remembered_setting";
import { DEFAULT_LOCALE, isLocale, type Locale } from "./locales";

export interface LocaleContextValue {
  locale: Locale;
  setLocale(locale: Locale): void;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export function useLocale(): LocaleContextValue {
  const value = useContext(LocaleContext);
  if (value === null) throw new Error("useLocale must be used within a LocaleProvider");
  return value;
}

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocale] = useRememberedSetting(STORAGE_NAMES.appLocale, isLocale, DEFAULT_LOCALE);

  // Before paint, so that language-specific styles apply to the first frame.
  useLayoutEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  const value = useMemo(() => ({ locale, setLocale }), [locale, setLocale]);
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}
