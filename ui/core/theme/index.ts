export { ThemeProvider, useTheme, type ThemeContextValue } from "./ThemeProvider";
export { DEFAULT_THEME, THEME_CHOICES, isThemeChoice, resolveTheme, type ResolvedTheme, type ThemeChoice } from "./theme";
