// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LanguageMenu } from "../languages/LanguageMenu";
import { LocaleProvider } from "../languages/LocaleProvider";
import { CurrentLanguageMessages } from "../languages/MessageProvider";
import { stubBrowserGaps } from "../../test-support/page_providers";
import { ThemeProvider } from "../theme";
import { ThemeMenu } from "../theme/ThemeMenu";

const corner = () => (
  <LocaleProvider>
    <CurrentLanguageMessages>
      <ThemeProvider defaultTheme="system">
        <LanguageMenu />
        <ThemeMenu />
      </ThemeProvider>
    </CurrentLanguageMessages>
  </LocaleProvider>
);

const items = () => screen.getAllByRole("menuitemradio").map((item) => [item.textContent, item.getAttribute("aria-checked")]);

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.className = "";
  stubBrowserGaps();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("menus of the authentication views", () => {
  it("lists the four languages by their names with the current one checked, and switches", async () => {
    window.localStorage.setItem("app-locale", "zh");
    render(corner());
    await act(async () => {});
    const user = userEvent.setup();
    const globe = screen.getByRole("button", { name: "切换语言" });
    expect(globe.getAttribute("aria-expanded")).toBe("false");
    await user.click(globe);
    expect(items()).toEqual([
      ["English", "false"],
      ["Español", "false"],
      ["简体中文", "true"],
      ["繁體中文", "false"],
    ]);
    await user.click(screen.getByRole("menuitemradio", { name: "Español" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.lang).toBe("es");
    expect(window.localStorage.getItem("app-locale")).toBe("es");
  });

  it("offers Light, Dark and System under the English label Toggle theme and sets the theme", async () => {
    const user = userEvent.setup();
    render(corner());
    await act(async () => {});
    const toggle = screen.getByRole("button", { name: "Toggle theme" });
    expect(toggle.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("screen");
    await user.click(toggle);
    expect(items()).toEqual([
      ["Light", "false"],
      ["Dark", "false"],
      ["System", "true"],
    ]);
    await user.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    expect(document.documentElement.className).toBe("dark");
    expect(toggle.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("moon");
  });

  it("leaves the theme button out of the first render", () => {
    const first = renderToStaticMarkup(corner());
    expect(first).toContain("Switch language");
    expect(first).not.toContain("Toggle theme");
  });

  it.each([
    ["Escape", "{Escape}"],
    ["a click elsewhere", null],
  ])("closes on %s without choosing", async (_case, key) => {
    const user = userEvent.setup();
    render(corner());
    await act(async () => {});
    await user.click(screen.getByRole("button", { name: "Switch language" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    if (key === null) await user.click(document.body);
    else await user.keyboard(key);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.lang).toBe("en");
  });

  describe("by keyboard", () => {
    it.each([
      ["Enter opens the languages; the down arrow and Enter choose the next one", "Switch language", ["{Enter}", "{ArrowDown}", "{Enter}"], { lang: "es" }],
      ["the down arrow opens them too; two steps down and Space choose the third", "Switch language", ["{ArrowDown}", "{ArrowDown}", "{ArrowDown}", " "], { lang: "zh" }],
      ["End reaches the last language", "Switch language", ["{Enter}", "{End}", "{Enter}"], { lang: "zh-Hant" }],
      ["the up arrow stops at the first", "Switch language", ["{Enter}", "{ArrowUp}", "{ArrowUp}", "{Enter}"], { lang: "en" }],
      ["Space opens the themes; the down arrow and Enter choose Dark", "Toggle theme", [" ", "{ArrowDown}", "{Enter}"], { theme: "dark" }],
    ] as const)("%s", async (_case, button, keys, expected) => {
      const user = userEvent.setup();
      render(corner());
      await act(async () => {});
      act(() => screen.getByRole("button", { name: button }).focus());
      for (const key of keys) await user.keyboard(key);
      expect(screen.queryByRole("menu")).toBeNull();
      if ("lang" in expected) expect(document.documentElement.lang).toBe(expected.lang);
      if ("theme" in expected) expect(document.documentElement.className).toBe(expected.theme);
    });

    it("Escape closes the list and gives the focus back to its button", async () => {
      const user = userEvent.setup();
      render(corner());
      await act(async () => {});
      const globe = screen.getByRole("button", { name: "Switch language" });
      act(() => globe.focus());
      await user.keyboard("{Enter}");
      expect(document.activeElement?.getAttribute("role")).toBe("menuitemradio");
      await user.keyboard("{ArrowDown}{Escape}");
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement).toBe(globe);
      expect(document.documentElement.lang).toBe("en");
    });
  });
});
