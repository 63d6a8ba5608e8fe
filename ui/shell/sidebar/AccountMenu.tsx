// The account menu at the foot of the sidebar: who is signed in, the language and theme submenus and
// signing out.

import { useState } from "react";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";

import { LOCALES, useLocale, useScopedTranslator } from "../../core/languages";
import { THEME_CHOICES, useTheme } from "../../core/theme";
import { CheckIcon, ChevronIcon, PersonIcon } from "./icons";

export function ChoiceItems<V extends string>({
  choices,
  current,
  onChoose,
}: {
  choices: ReadonlyArray<{ value: V; label: string }>;
  current: V;
  onChoose(value: V): void;
}) {
  return (
    <DropdownMenu.RadioGroup value={current} onValueChange={(value) => onChoose(value as V)}>
      {choices.map((choice) => (
        <DropdownMenu.RadioItem
          key={choice.value}
          value={choice.value}
          className={choice.value === current ? "menu-item current" : "menu-item"}
        >
          <span className="menu-item-check">
            <DropdownMenu.ItemIndicator>
              <CheckIcon />
            </DropdownMenu.ItemIndicator>
          </span>
          {choice.label}
        </DropdownMenu.RadioItem>
      ))}
    </DropdownMenu.RadioGroup>
  );
}

/** The four languages by their own names and the three themes in the current language. */
export function useLanguageAndThemeChoices() {
  const t = useScopedTranslator("app.sidebar");
  const { locale, setLocale } = useLocale();
  const { theme, setTheme } = useTheme();
  const languages = LOCALES.map((l) => ({ value: l.code, label: l.name }));
  const themes = THEME_CHOICES.map((value) => ({ value, label: t(`themes.${value}`) }));
  return { locale, setLocale, theme, setTheme, languages, themes };
}

function LanguageAndThemeSubmenus({ languageLabel, themeLabel }: { languageLabel: string; themeLabel: string }) {
  const { locale, setLocale, theme, setTheme, languages, themes } = useLanguageAndThemeChoices();
  return (
    <>
      <DropdownMenu.Sub>
        <DropdownMenu.SubTrigger className="menu-item menu-sub-trigger">
          {languageLabel}
          <ChevronIcon direction="right" />
        </DropdownMenu.SubTrigger>
        <DropdownMenu.Portal>
          <DropdownMenu.SubContent className="menu-content" sideOffset={4}>
            <ChoiceItems choices={languages} current={locale} onChoose={setLocale} />
          </DropdownMenu.SubContent>
        </DropdownMenu.Portal>
      </DropdownMenu.Sub>
      <DropdownMenu.Sub>
        <DropdownMenu.SubTrigger className="menu-item menu-sub-trigger">
          {themeLabel}
          <ChevronIcon direction="right" />
        </DropdownMenu.SubTrigger>
        <DropdownMenu.Portal>
          <DropdownMenu.SubContent className="menu-content" sideOffset={4}>
            <ChoiceItems choices={themes} current={theme} onChoose={setTheme} />
          </DropdownMenu.SubContent>
        </DropdownMenu.Portal>
      </DropdownMenu.Sub>
    </>
  );
}

export function AccountMenu({ email, collapsed, onSignOut }: { email: string | null; collapsed: boolean; onSignOut(): void }) {
  const t = useScopedTranslator("app.sidebar");
  const who = email !== null && email !== "" ? email : t("myAccount");
  // The trigger's tooltip goes while its menu is open: it stayed over the menu's items, Sign Out among them.
  const [open, setOpen] = useState(false);
  return (
    <DropdownMenu.Root open={open} onOpenChange={setOpen}>
      <DropdownMenu.Trigger className="account-trigger" aria-label={t("accountMenu")} title={collapsed && !open ? who : undefined}>
        <PersonIcon />
        {!collapsed && <span className="account-trigger-name">{who}</span>}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu-content account-menu" side={collapsed ? "right" : "top"} align="start" sideOffset={6}>
          <DropdownMenu.Label className="menu-label">{who}</DropdownMenu.Label>
          <LanguageAndThemeSubmenus languageLabel={t("language")} themeLabel={t("theme")} />
          <DropdownMenu.Separator className="menu-separator" />
          <DropdownMenu.Item className="menu-item menu-item-warning" onSelect={onSignOut}>
            {t("signOut")}
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
