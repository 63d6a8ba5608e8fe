// @vitest-environment jsdom
// The accessible names that a screen reader announces on the sign-in card and in notices are in the
// chosen language, taken from its catalogue.
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { LocaleProvider, MessageProvider, messagesOf, useLocale, type Locale } from "../core/languages";
import { LanguageMenu } from "../core/languages/LanguageMenu";
import { ThemeProvider } from "../core/theme";
import { ThemeMenu } from "../core/theme/ThemeMenu";
import { ToastHost, useToast } from "../core/ui/toast";
import { stubBrowserGaps } from "../test-support/page_providers";

function Notice() {
  const show = useToast();
  return (
    <button type="button" onClick={() => show({ title: "x" })}>
      notice
    </button>
  );
}

function InLanguage({ children }: { children: React.ReactNode }) {
  const { locale } = useLocale();
  return (
    <MessageProvider locale={locale} messages={messagesOf(locale)}>
      {children}
    </MessageProvider>
  );
}

beforeEach(() => {
  window.localStorage.clear();
  stubBrowserGaps();
});
afterEach(() => cleanup());

describe("texts for assistive technology", () => {
  it.each<[Locale, string, string, string, string[]]>([
    ["en", "Switch language", "Toggle theme", "Close notice", ["Light", "Dark", "System"]],
    ["es", "Cambiar idioma", "Cambiar tema", "Cerrar aviso", ["Claro", "Oscuro", "Sistema"]],
    ["zh", "切换语言", "切换主题", "关闭通知", ["浅色", "深色", "跟随系统"]],
    ["zh-Hant", "切換語言", "切換主題", "關閉通知", ["淺色", "深色", "跟隨系統"]],
  ])("are in %s on the sign-in card's menus and a notice's close button", async (locale, language, theme, close, themes) => {
    window.localStorage.setItem("app-locale", locale);
    render(
      <LocaleProvider>
        <InLanguage>
          <ThemeProvider defaultTheme="system">
            <ToastHost>
              <LanguageMenu />
              <ThemeMenu />
              <Notice />
            </ToastHost>
          </ThemeProvider>
        </InLanguage>
      </LocaleProvider>,
    );
    await act(async () => {});
    expect(screen.getByRole("button", { name: language })).toBeTruthy();
    const themeButton = screen.getByRole("button", { name: theme });
    // The menu opens on a real pointer press, as a person's click gives it.
    const user = userEvent.setup();
    await user.click(themeButton);
    expect(screen.getAllByRole("menuitemradio").map((item) => item.textContent)).toEqual(themes);
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "notice" }));
    expect(screen.getByRole("button", { name: close })).toBeTruthy();
  });
});
