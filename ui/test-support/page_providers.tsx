// Language, theme and router around a view under test, as the page mounts them.

import type { ReactNode } from "react";
import { MemoryRouter } from "react-router-dom";
import { vi } from "vitest";

import { CurrentLanguageMessages, LocaleProvider } from "../core/languages";
import { ThemeProvider } from "../core/theme";

export function PageProviders({ children, path = "/" }: { children: ReactNode; path?: string }) {
  return (
    <LocaleProvider>
      <CurrentLanguageMessages>
        <ThemeProvider defaultTheme="system">
          <MemoryRouter initialEntries={[path]}>{children}</MemoryRouter>
        </ThemeProvider>
      </CurrentLanguageMessages>
    </LocaleProvider>
  );
}

/** What jsdom lacks for the menus' positioning and the theme's media query. */
export function stubBrowserGaps(): void {
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
  vi.stubGlobal(
    "ResizeObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  if (!HTMLElement.prototype.hasPointerCapture) {
    HTMLElement.prototype.hasPointerCapture = () => false;
    HTMLElement.prototype.releasePointerCapture = () => {};
    HTMLElement.prototype.scrollIntoView = () => {};
  }
}
