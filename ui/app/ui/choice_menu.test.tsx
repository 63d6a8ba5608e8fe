// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LanguageMenu } from "../languages/LanguageMenu";
import { LocaleProvider } from "../languages/LocaleProvider";
import { CurrentLanguageMessages } from "../languages/MessageProvider";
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
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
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
    const globe = screen.getByRole("button", { name: "切换语言" });
    expect(globe.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(globe);
    expect(items()).toEqual([
      ["English", "false"],
      ["Español", "false"],
      ["简体中文", "true"],
      ["繁體中文", "false"],
    ]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Español" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.lang).toBe("es");
    expect(window.localStorage.getItem("app-locale")).toBe("es");
  });

  it("offers Light, Dark and System under the English label Toggle theme and sets the theme", async () => {
    render(corner());
    await act(async () => {});
    const toggle = screen.getByRole("button", { name: "Toggle theme" });
    expect(toggle.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("screen");
    fireEvent.click(toggle);
    expect(items()).toEqual([
      ["Light", "false"],
      ["Dark", "false"],
      ["System", "true"],
    ]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    expect(document.documentElement.className).toBe("dark");
    expect(toggle.querySelector("[data-icon]")?.getAttribute("data-icon")).toBe("moon");
  });

  it("leaves the theme button out of the first render", () => {
    const first = renderToStaticMarkup(corner());
    expect(first).toContain("Switch language");
    expect(first).not.toContain("Toggle theme");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a click elsewhere", () => fireEvent.mouseDown(document.body)],
  ])("closes on %s without choosing", async (_case, close) => {
    render(corner());
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Switch language" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    close();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.documentElement.lang).toBe("en");
  });
});
