// The theme menu of the authentication views, in the current language. It appears only after the first
// paint, so it never shows a choice that the stored setting is about to replace.

import { useEffect, useState } from "react";

import { useTranslator } from "../languages/MessageProvider";
import { ChoiceMenu } from "../ui/choice_menu";
import { THEME_CHOICES } from "./theme";
import type { ThemeChoice } from "./theme";
import { useTheme } from "./ThemeProvider";


const svg = { viewBox: "0 0 24 24", width: 18, height: 18, fill: "none", stroke: "currentColor", strokeWidth: 2, "aria-hidden": true } as const;

function ThemeIcon({ theme }: { theme: ThemeChoice }) {
  if (theme === "light") {
    return (
      <svg {...svg} data-icon="sun">
        <circle cx="12" cy="12" r="4" />
        <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
      </svg>
    );
  }
  if (theme === "dark") {
    return (
      <svg {...svg} data-icon="moon">
        <path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" />
      </svg>
    );
  }
  return (
    <svg {...svg} data-icon="screen">
      <rect x="2" y="3" width="20" height="14" rx="2" />
      <path d="M8 21h8M12 17v4" />
    </svg>
  );
}

export function ThemeMenu() {
  const { theme, setTheme } = useTheme();
  const t = useTranslator();
  const [painted, setPainted] = useState(false);
  useEffect(() => setPainted(true), []);
  if (!painted) return null;
  const choices = THEME_CHOICES.map((value) => ({ value, label: t(`app.sidebar.themes.${value}`) }));
  return <ChoiceMenu label={t("common.toggleTheme")} icon={<ThemeIcon theme={theme} />} choices={choices} current={theme} onChoose={setTheme} />;
}
