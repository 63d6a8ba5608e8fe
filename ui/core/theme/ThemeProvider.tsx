// The theme: painted at once from the local mirror of the setting, then taken from the stored user
// setting; with "system" it follows the operating system's wish as it changes.

import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from "react";

import { STORAGE_NAMES } from "../../base/storage_names";
import { useRememberedSetting } from "../use_remembered_setting";
import { systemPrefersDark, watchSystemScheme } from "./system_scheme";
import { DEFAULT_THEME, applyResolvedTheme, isThemeChoice, resolveTheme, type ResolvedTheme, type ThemeChoice } from "./theme";

export interface ThemeContextValue {
  theme: ThemeChoice;
  resolvedTheme: ResolvedTheme;
  setTheme(theme: ThemeChoice): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (value === null) throw new Error("useTheme must be used within a ThemeProvider");
  return value;
}

export function ThemeProvider({
  children,
  defaultTheme = DEFAULT_THEME,
  enableSystem = true,
}: {
  children: ReactNode;
  defaultTheme?: ThemeChoice;
  /** Without it "system" reads as light. */
  enableSystem?: boolean;
}) {
  const [theme, setTheme] = useRememberedSetting(STORAGE_NAMES.uiTheme, isThemeChoice, defaultTheme);
  const [prefersDark, setPrefersDark] = useState(() => enableSystem && systemPrefersDark());

  useEffect(() => {
    if (!enableSystem) return;
    setPrefersDark(systemPrefersDark());
    return watchSystemScheme(setPrefersDark);
  }, [enableSystem]);

  const resolvedTheme = resolveTheme(theme, enableSystem && prefersDark);

  // Before paint, so that the first frame already has the right colours.
  useLayoutEffect(() => {
    applyResolvedTheme(document.documentElement, resolvedTheme);
  }, [resolvedTheme]);

  const value = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
