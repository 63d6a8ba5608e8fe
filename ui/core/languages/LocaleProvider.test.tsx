// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installSettingsShell } from "../../test-support/shell_settings_store";
import { setFailureReporter } from "../telemetry/capture_failure";
import { recordReports } from "../../test-support/recorded_reports";
import { LocaleProvider, useLocale } from "./LocaleProvider";
import { CurrentLanguageMessages, useScopedTranslator, useTranslator } from "./MessageProvider";
import type { Locale } from "./locales";

let chooseLocale: (locale: Locale) => void = () => {};

function Probe() {
  const { locale, setLocale } = useLocale();
  const t = useTranslator();
  const signIn = useScopedTranslator("auth.signIn");
  chooseLocale = setLocale;
  return (
    <>
      <p data-testid="locale">{locale}</p>
      <p data-testid="title">{t("auth.signIn.title")}</p>
      <p data-testid="scoped">{signIn("forgotPassword")}</p>
    </>
  );
}

function HalfFilledForm() {
  const [email, setEmail] = useState("");
  return <input aria-label="email" value={email} onChange={(e) => setEmail(e.target.value)} />;
}

const page = () => (
  <LocaleProvider>
    <CurrentLanguageMessages>
      <Probe />
      <HalfFilledForm />
    </CurrentLanguageMessages>
  </LocaleProvider>
);

const shown = (id: string) => screen.getByTestId(id).textContent;
const settle = () => act(async () => {});

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute("lang");
});

afterEach(() => {
  cleanup();
  delete window.webkit;
  setFailureReporter(null);
  vi.restoreAllMocks();
});

describe("language outside the shell", () => {
  it.each<[string | null, Locale, string]>([
    [null, "en", "Sign in"],
    ["es", "es", "Iniciar sesión"],
    ["zh", "zh", "登录"],
    ["zh-Hant", "zh-Hant", "登入"],
    ["fr", "en", "Sign in"],
    ["ZH-HANT", "en", "Sign in"],
    ["", "en", "Sign in"],
  ])("stored %j starts the page in %s", async (stored, locale, title) => {
    if (stored !== null) window.localStorage.setItem("app-locale", stored);
    render(page());
    await settle();
    expect(shown("locale")).toBe(locale);
    expect(shown("title")).toBe(title);
    expect(document.documentElement.getAttribute("lang")).toBe(locale);
  });

  it("keeps a choice across a restart", async () => {
    render(page());
    await settle();
    act(() => chooseLocale("es"));
    expect(shown("title")).toBe("Iniciar sesión");
    expect(shown("scoped")).toBe("¿Olvidó su contraseña?");
    expect(window.localStorage.getItem("app-locale")).toBe("es");
    cleanup();

    render(page());
    await settle();
    expect(shown("locale")).toBe("es");
    expect(shown("title")).toBe("Iniciar sesión");
  });

  it("sets the root's language attribute on every change", async () => {
    render(page());
    await settle();
    for (const locale of ["zh-Hant", "zh", "es", "en"] as const) {
      act(() => chooseLocale(locale));
      expect(document.documentElement.getAttribute("lang")).toBe(locale);
    }
  });

  it("ignores a value that is none of the four codes", async () => {
    render(page());
    await settle();
    act(() => chooseLocale("fr" as Locale));
    expect(shown("locale")).toBe("en");
    expect(window.localStorage.getItem("app-locale")).toBeNull();
  });

  it("empties a half-filled form when the language changes", async () => {
    render(page());
    await settle();
    const input = screen.getByLabelText<HTMLInputElement>("email");
    fireEvent.change(input, { target: { value: "half@" } });
    expect(screen.getByLabelText<HTMLInputElement>("email").value).toBe("half@");
    act(() => chooseLocale("zh"));
    expect(screen.getByLabelText<HTMLInputElement>("email").value).toBe("");
  });

  it("fails outside the providers with the names of the providers", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const Bare = () => <p>{useLocale().locale}</p>;
    expect(() => render(<Bare />)).toThrow("useLocale must be used within a LocaleProvider");
    const NoMessages = () => <p>{useTranslator()("common.loading")}</p>;
    expect(() => render(<NoMessages />)).toThrow("useTranslator must be used within a MessageProvider");
  });
});

describe("language in the shell", () => {
  it("paints with the local mirror, then takes the stored setting", async () => {
    window.localStorage.setItem("app-locale", "es");
    const shell = installSettingsShell({ "app-locale": "zh-Hant" }, { holdReads: true });
    render(page());
    await settle();
    expect(shown("locale")).toBe("es");
    shell.release();
    await settle();
    expect(shown("locale")).toBe("zh-Hant");
    expect(document.documentElement.getAttribute("lang")).toBe("zh-Hant");
  });

  it.each(["klingon", 3, null])("ignores a stored %j and keeps the mirror's language", async (stored) => {
    window.localStorage.setItem("app-locale", "zh");
    installSettingsShell({ "app-locale": stored });
    render(page());
    await settle();
    expect(shown("locale")).toBe("zh");
  });

  it("copies a language found only in local storage into the store", async () => {
    window.localStorage.setItem("app-locale", "es");
    const shell = installSettingsShell();
    render(page());
    await settle();
    expect(shell.file.get("app-locale")).toBe("es");
  });

  it("does not let the stored setting undo a choice made before it arrived", async () => {
    const shell = installSettingsShell({ "app-locale": "zh" }, { holdReads: true });
    render(page());
    await settle();
    act(() => chooseLocale("es"));
    shell.release();
    await settle();
    expect(shown("locale")).toBe("es");
    expect(shell.file.get("app-locale")).toBe("es");
  });

  it("stores a choice and mirrors it; a failed store write is reported and local storage still gets it", async () => {
    const reports = recordReports();
    const shell = installSettingsShell();
    render(page());
    await settle();
    act(() => chooseLocale("zh"));
    await settle();
    expect(shell.file.get("app-locale")).toBe("zh");
    expect(window.localStorage.getItem("app-locale")).toBe("zh");

    shell.failing.add("save");
    act(() => chooseLocale("es"));
    await settle();
    expect(window.localStorage.getItem("app-locale")).toBe("es");
    expect(reports.all.map((r) => [r.context.tags["feature"], r.context.tags["settings_action"]])).toEqual([["settings", "save-user-setting"]]);
  });
});
