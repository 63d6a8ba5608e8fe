// Theme choice and the appearance it resolves to.

export const THEME_CHOICES = ["light", "dark", "system"] as const;

export type ThemeChoice = (typeof THEME_CHOICES)[number];

export type ResolvedTheme = "light" | "dark";

export const DEFAULT_THEME: ThemeChoice = "system";

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

export function isThemeChoice(value: unknown): value is ThemeChoice {
  return typeof value === "string" && (THEME_CHOICES as readonly string[]).includes(value);
}

export function resolveTheme(choice: ThemeChoice, systemPrefersDark: boolean): ResolvedTheme {
  if (choice === "system") return systemPrefersDark ? "dark" : "light";
  return choice;
}

/** The root carries exactly one of the two classes; the dark token values hang off "dark". */
export function applyResolvedTheme(root: HTMLElement, theme: ResolvedTheme): void {
  root.classList.remove("light", "dark");
  root.classList.add(theme);
}
