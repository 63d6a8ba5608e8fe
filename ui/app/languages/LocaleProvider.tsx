// The chosen interface language: painted at once from the local mirror, then taken from the stored
// user setting; a change is stored and applied at once.

import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { STORAGE_NAMES } from "../storage_names";
import { readMirroredUserSetting, readUserSetting, writeUserSetting } from "../user_settings";
import { isLocale, localeOrDefault, type Locale } from "./locales";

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
  const [locale, setLocaleState] = useState<Locale>(() => localeOrDefault(readMirroredUserSetting(STORAGE_NAMES.appLocale)));
  // A choice made before the stored setting arrives wins over it.
  const chosen = useRef(false);

  useEffect(() => {
    let live = true;
    void readUserSetting(STORAGE_NAMES.appLocale).then((stored) => {
      if (live && !chosen.current && isLocale(stored)) setLocaleState(stored);
    });
    return () => {
      live = false;
    };
  }, []);

  // Before paint, so that language-specific styles apply to the first frame.
  useLayoutEffect(() => {
    document.documentElement.lang = locale;
  }, [locale]);

  const setLocale = useCallback((next: Locale) => {
    if (!isLocale(next)) return;
    chosen.current = true;
    setLocaleState(next);
    void writeUserSetting(STORAGE_NAMES.appLocale, next);
  }, []);

  const value = useMemo(() => ({ locale, setLocale }), [locale, setLocale]);
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}
