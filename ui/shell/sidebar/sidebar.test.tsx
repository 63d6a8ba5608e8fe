// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { organizationInitials, type SidebarOrganization } from "./org_avatar";
import { Sidebar } from "./Sidebar";
import { forgetHeldSidebarState, readSidebarCollapsed, toggleSidebarCollapsed } from "./sidebar_collapsed";
import { PageProviders, stubBrowserGaps } from "../../test-support/page_providers";

const ALPHA: SidebarOrganization = { id: "a", name: "Alpha & Beta Tax", logoUrl: null };
const BRAVO: SidebarOrganization = { id: "b", name: "Bravo", logoUrl: "http://127.0.0.1:1/logo.png" };

function renderSidebar(options: { organizations?: SidebarOrganization[]; path?: string; email?: string | null } = {}) {
  const onSwitch = vi.fn();
  const onSignOut = vi.fn();
  const organizations = options.organizations ?? [ALPHA, BRAVO];
  render(
    <PageProviders path={options.path ?? "/"}>
      <Sidebar
        organizations={organizations}
        active={organizations[0]!}
        email={options.email === undefined ? "pat@firm.test" : options.email}
        onSwitchOrganization={onSwitch}
        onSignOut={onSignOut}
      />
    </PageProviders>,
  );
  return { onSwitch, onSignOut };
}

// Radix menus open from the keyboard in jsdom, which has no pointer events.
const openMenu = (trigger: HTMLElement) => fireEvent.keyDown(trigger, { key: "Enter" });
const openSubmenu = (name: string) => fireEvent.keyDown(screen.getByRole("menuitem", { name }), { key: "ArrowRight" });

beforeEach(() => {
  window.localStorage.clear();
  forgetHeldSidebarState();
  document.documentElement.className = "";
  stubBrowserGaps();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("organisation initials", () => {
  it.each([
    ["Alpha & Beta Tax", "A&"],
    ["solo", "S"],
    ["  smith   jones  cpa ", "SJ"],
    ["élan tax", "ÉT"],
  ])("%s gives %s", (name, initials) => {
    expect(organizationInitials(name)).toBe(initials);
  });
});

describe("remembered collapsed state", () => {
  it("starts collapsed without a stored value and stores each toggle", () => {
    expect(readSidebarCollapsed()).toBe(true);
    toggleSidebarCollapsed();
    expect(window.localStorage.getItem("app-sidebar-collapsed")).toBe("false");
    expect(readSidebarCollapsed()).toBe(false);
    toggleSidebarCollapsed();
    expect(window.localStorage.getItem("app-sidebar-collapsed")).toBe("true");
  });

  it.each([
    ["true", true],
    ["false", false],
    ["yes", false],
  ])("reads the stored %s as collapsed=%s", (stored, collapsed) => {
    window.localStorage.setItem("app-sidebar-collapsed", stored);
    expect(readSidebarCollapsed()).toBe(collapsed);
  });

  it("without a working storage toggles within the page and starts collapsed on the next load", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    toggleSidebarCollapsed();
    expect(readSidebarCollapsed()).toBe(false);
    toggleSidebarCollapsed();
    expect(readSidebarCollapsed()).toBe(true);
    toggleSidebarCollapsed();
    forgetHeldSidebarState();
    expect(readSidebarCollapsed()).toBe(true);
  });

  it("a failing read counts as collapsed", () => {
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readSidebarCollapsed()).toBe(true);
  });
});

// Radix menus in jsdom are slow on a busy machine.
describe("sidebar", { timeout: 30_000 }, () => {
  it("lists the five views in order, marks only the exact path current, and collapses to icons", () => {
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    renderSidebar({ path: "/settings" });
    const nav = screen.getByRole("navigation", { name: "Main navigation" });
    const links = within(nav).getAllByRole("link");
    expect(links.map((l) => [l.textContent, l.getAttribute("href")])).toEqual([
      ["Home", "/"],
      ["Organize Files", "/organize-files"],
      ["Compare Tax Years", "/tax-document-receipt"],
      ["Markdown Editor", "/markdown-editor"],
      ["Settings", "/settings"],
    ]);
    expect(links.filter((l) => l.getAttribute("aria-current") === "page").map((l) => l.textContent)).toEqual(["Settings"]);
    expect(links[4]!.getAttribute("title")).toBeNull();
    expect(screen.getByText("Ondrel").className).toBe("sidebar-brand-text");

    fireEvent.click(screen.getByRole("button", { name: "Collapse sidebar" }));
    expect(nav.getAttribute("data-collapsed")).toBe("true");
    expect(window.localStorage.getItem("app-sidebar-collapsed")).toBe("true");
    expect(links[4]!.getAttribute("title")).toBe("Settings");
    // The labels stay for screen readers.
    expect(within(nav).getByRole("link", { name: "Settings" })).toBeTruthy();
    expect(screen.getByText("Ondrel").className).toBe("sr-only");
    expect(screen.getByRole("button", { name: "Expand sidebar" })).toBeTruthy();
  });

  it("a nested path is not the settings page", () => {
    renderSidebar({ path: "/settings/more" });
    expect(screen.getAllByRole("link").filter((l) => l.getAttribute("aria-current") === "page")).toEqual([]);
  });

  it("switches to another organisation from the menu; the active one is marked and disabled", () => {
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    const { onSwitch } = renderSidebar();
    const trigger = screen.getByRole("button", { name: "Switch Organization: Alpha & Beta Tax" });
    expect(trigger.textContent).toContain("A&");
    openMenu(trigger);
    const menu = screen.getByRole("menu");
    expect(within(menu).getByText("Switch Organization")).toBeTruthy();
    const items = within(menu).getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["A&Alpha & Beta TaxCurrent", "Bravo"]);
    expect(items[0]!.getAttribute("aria-disabled")).toBe("true");
    // The organisation with a logo shows it instead of initials.
    expect(items[1]!.querySelector("img")?.getAttribute("src")).toBe(BRAVO.logoUrl);
    fireEvent.click(items[0]!);
    expect(onSwitch).not.toHaveBeenCalled();
    fireEvent.click(items[1]!);
    expect(onSwitch).toHaveBeenCalledWith("b");
  });

  it("with a single organisation there is no switcher menu", () => {
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    renderSidebar({ organizations: [BRAVO] });
    expect(screen.queryByRole("button", { name: /Switch Organization/ })).toBeNull();
    expect(screen.getByText("Bravo")).toBeTruthy();
    expect(document.querySelector(".org-switcher-trigger img")?.getAttribute("src")).toBe(BRAVO.logoUrl);
  });

  it("drops the collapsed trigger's tooltip while its menu is open, so it never lies over Sign Out", async () => {
    renderSidebar();
    const account = screen.getByRole("button", { name: "Account menu" });
    expect(account.getAttribute("title")).toBe("pat@firm.test");
    openMenu(account);
    expect(await screen.findByRole("menuitem", { name: "Sign Out" })).toBeTruthy();
    expect(account.getAttribute("title")).toBeNull();
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(account.getAttribute("title")).toBe("pat@firm.test");
  });

  it("the account menu sets the language and the theme and signs out", async () => {
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    const { onSignOut } = renderSidebar({ email: null });
    await act(async () => {});
    const account = screen.getByRole("button", { name: "Account menu" });
    expect(account.textContent).toBe("My Account");
    openMenu(account);
    openSubmenu("Theme");
    const themes = screen.getAllByRole("menuitemradio");
    expect(themes.map((r) => [r.textContent, r.getAttribute("aria-checked")])).toEqual([
      ["Light", "false"],
      ["Dark", "false"],
      ["System", "true"],
    ]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Dark" }));
    expect(document.documentElement.className).toBe("dark");

    openMenu(screen.getByRole("button", { name: "Account menu" }));
    openSubmenu("Language");
    expect(screen.getAllByRole("menuitemradio").map((r) => r.textContent)).toEqual(["English", "Español", "简体中文", "繁體中文"]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Español" }));
    await act(async () => {});
    expect(document.documentElement.lang).toBe("es");
    const account2 = screen.getByRole("button", { name: "Menú de la cuenta" });
    expect(account2.textContent).toBe("Mi cuenta");
    expect(screen.getByRole("navigation", { name: "Navegación principal" })).toBeTruthy();

    openMenu(account2);
    fireEvent.click(screen.getByRole("menuitem", { name: "Cerrar sesión" }));
    expect(onSignOut).toHaveBeenCalledTimes(1);
  });

  it.each(["es", "zh", "zh-Hant"])("in %s shows no English text", async (locale) => {
    window.localStorage.setItem("app-locale", locale);
    window.localStorage.setItem("app-sidebar-collapsed", "false");
    renderSidebar();
    await act(async () => {});
    const nav = screen.getByRole("navigation");
    const english = ["Home", "Organize Files", "Compare Tax Years", "Markdown Editor", "Settings", "Collapse sidebar", "Account menu"];
    const shown = [nav.textContent ?? "", ...[...nav.querySelectorAll("[aria-label]")].map((e) => e.getAttribute("aria-label"))].join("|");
    for (const text of english) expect(shown).not.toContain(text);
  });
});
