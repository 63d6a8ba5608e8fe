// @vitest-environment jsdom
// The page's providers against the stand-in backend: a session begun in this page survives every change
// of language and theme, as one restored at start does.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { standInBackend } from "../test-support/stand_in_backend";
import { useLocale, type Locale } from "../core/languages";
import { useAuthContext } from "../core/session/AuthProvider";
import { useTheme } from "../core/theme";
import { stubBrowserGaps } from "../test-support/page_providers";

let chosen: { setLocale(l: Locale): void; setTheme(t: "light" | "dark" | "system"): void; signIn(e: string, p: string): Promise<void> };

function Probe() {
  const { setLocale, locale } = useLocale();
  const { setTheme } = useTheme();
  const { user, loading, signIn } = useAuthContext();
  chosen = { setLocale, setTheme, signIn };
  return (
    <>
      <p data-testid="who">{loading ? "loading" : (user?.email ?? "signed out")}</p>
      <p data-testid="locale">{locale}</p>
    </>
  );
}

const who = () => screen.getByTestId("who").textContent;

beforeAll(() => {
  const { url, publishableKey } = standInBackend();
  vi.stubEnv("VITE_SUPABASE_URL", url);
  vi.stubEnv("VITE_SUPABASE_PUBLISHABLE_KEY", publishableKey);
  vi.stubEnv("VITE_WEB_APP_URL", "https://app.example.test/");
  stubBrowserGaps();
});

afterEach(() => cleanup());

afterAll(async () => {
  const { backend } = await import("../core/backend/client");
  await backend().auth.stopAutoRefresh();
  vi.unstubAllEnvs();
});

describe("the signed-in state across language and theme changes", () => {
  it("keeps a session begun in this page through two language changes and a theme change", async () => {
    window.localStorage.clear();
    const { AppProviders } = await import("./App");
    render(
      <AppProviders>
        <Probe />
      </AppProviders>,
    );
    await waitFor(() => expect(who()).toBe("signed out"));

    const { demo } = standInBackend();
    await act(() => chosen.signIn(demo.email, demo.password));
    expect(who()).toBe(demo.email);
    const stored = Object.keys(window.localStorage).filter((k) => k.startsWith("sb-"));
    expect(stored).not.toEqual([]);

    for (const step of [() => chosen.setLocale("es"), () => chosen.setLocale("zh"), () => chosen.setTheme("dark")]) {
      await act(async () => step());
      expect(who()).toBe(demo.email);
    }
    expect(screen.getByTestId("locale").textContent).toBe("zh");
    // Nothing stored went with it.
    for (const key of stored) expect(window.localStorage.getItem(key)).toContain("access_token");
  });
});
