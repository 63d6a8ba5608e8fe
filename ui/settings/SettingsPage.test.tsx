// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { PageProviders, stubBrowserGaps } from "../test-support/page_providers";
import { ToastHost } from "../core/ui/toast";
import { SettingsView } from "./SettingsPage";
import { settingsRow, stopTestClients, testOrg, type TestOrg } from "../test-support/settings_backend";

let org: TestOrg;

beforeAll(async () => {
  org = await testOrg("Smith & Jones Tax");
  await org.owner.from("org_settings").update({ delimiter: "-", subdelimiter: "_", date_format: "", sidecar_cache_retention: null }).eq("org_id", org.orgId);
}, 30_000);

afterAll(stopTestClients);

beforeEach(() => {
  window.localStorage.clear();
  stubBrowserGaps();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function renderSettings(who: "owner" | "member") {
  render(
    <PageProviders path="/settings">
      <ToastHost>
        <SettingsView client={org[who]} org={{ id: org.orgId, name: "Smith & Jones Tax", role: who }} />
      </ToastHost>
    </PageProviders>,
  );
}

/**
 * Every toast title as it is shown. A toast leaves after its lifetime on the real clock, which a loaded
 * machine can spend before the test looks; the observer sees it in the very commit that shows it.
 */
function recordToasts(): { titles: string[]; stop(): void } {
  const titles: string[] = [];
  const seen = new WeakSet<Element>();
  const observer = new MutationObserver(() => {
    for (const title of document.querySelectorAll(".toast-title")) {
      if (!seen.has(title)) {
        seen.add(title);
        titles.push(title.textContent ?? "");
      }
    }
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  return { titles, stop: () => observer.disconnect() };
}

/**
 * Waits until `text` is shown and answers how many elements showed it at once at most: a save's success
 * is said once, not by a status line and a notice side by side.
 */
async function shownAtOnce(text: string): Promise<number> {
  let most = 0;
  const count = () => {
    const holders = [...document.body.querySelectorAll("*")].filter(
      (element) => element.textContent?.trim() === text && ![...element.children].some((child) => child.textContent?.trim() === text),
    );
    most = Math.max(most, holders.length);
  };
  const observer = new MutationObserver(count);
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  try {
    await waitFor(() => expect(most).toBeGreaterThan(0), { timeout: 20_000 });
  } finally {
    observer.disconnect();
  }
  return most;
}

const openTab = (name: string) => fireEvent.mouseDown(screen.getByRole("tab", { name }));

describe("settings page", { timeout: 60_000 }, () => {
  it("opens on the naming tab; an owner changes the delimiter, sees the example and saves", async () => {
    renderSettings("owner");
    await screen.findByRole("heading", { name: "Settings", level: 1 }, { timeout: 20_000 });
    expect(screen.getByText(/^Manage Smith & Jones Tax's settings here/)).toBeTruthy();
    expect(screen.getAllByRole("tab").map((tab) => [tab.textContent, tab.getAttribute("aria-selected")])).toEqual([
      ["Organization", "false"],
      ["Naming Conventions", "true"],
      ["Local Cache", "false"],
    ]);
    await screen.findByRole("heading", { name: "Naming Conventions", level: 2 }, { timeout: 20_000 });
    expect(screen.getByTestId("delimiter-example").textContent).toBe("Quick_Fox-Lazy_Brown_Dog");

    fireEvent.click(screen.getByRole("button", { name: /^Delimiter/ }));
    const choices = within(screen.getByRole("dialog", { name: "Delimiter" })).getAllByRole("button");
    expect(choices.map((c) => c.textContent?.slice(1))).toEqual(["Dash", "Underscore", "Dot", "Space", "None"]);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: /Underscore/ }));
    // Equal to the sub-delimiter: both selectors say so and saving is off.
    expect(screen.getAllByRole("alert").map((a) => a.textContent)).toEqual([
      "Delimiter and sub-delimiter must be different",
      "Delimiter and sub-delimiter must be different",
    ]);
    expect((screen.getByRole("button", { name: "Save Settings" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: /^Delimiter/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: /None/ }));
    // No delimiter composes as "-", and the example says so.
    expect(screen.getByTestId("delimiter-example").textContent).toBe("Quick_Fox-Lazy_Brown_Dog");
    fireEvent.click(screen.getByRole("button", { name: /^Delimiter/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: /Dot/ }));
    expect(screen.getByTestId("delimiter-example").textContent).toBe("Quick_Fox.Lazy_Brown_Dog");
    expect(screen.getByTestId("date-preview").textContent).toMatch(/^\d{4}_\d{2}_\d{2}$/);

    const toasts = recordToasts();
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    expect(await shownAtOnce("Naming Conventions saved successfully")).toBe(1);
    toasts.stop();
    expect(toasts.titles).toEqual(["Naming Conventions saved successfully"]);
    const row = await settingsRow(org.owner, org.orgId);
    // The date format stays empty until the builder is changed.
    expect([row.delimiter, row.subdelimiter, row.date_format]).toEqual([".", "_", ""]);
  });

  it("an owner picks a retention period and saves it", async () => {
    renderSettings("owner");
    await screen.findByRole("heading", { name: "Settings", level: 1 }, { timeout: 20_000 });
    openTab("Local Cache");
    await screen.findByRole("heading", { name: "Local Cache", level: 2 }, { timeout: 20_000 });
    const selector = screen.getByTestId("retention-value");
    expect(selector.textContent).toBe("Never (do not cache locally)");
    fireEvent.click(selector);
    const panel = screen.getByRole("dialog", { name: "Retention period" });
    expect(within(panel).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Never (do not cache locally)",
      "1 day",
      "3 days",
      "10 days",
      "30 days",
      "Forever",
    ]);
    fireEvent.click(within(panel).getByRole("button", { name: "3 days" }));
    fireEvent.click(screen.getByRole("button", { name: "Save Cache Settings" }));
    expect(await shownAtOnce("Local cache settings saved successfully")).toBe(1);
    expect((await settingsRow(org.owner, org.orgId)).sidecar_cache_retention).toBe("3d");
  });

  it("a member sees every tab read-only and no save button", async () => {
    renderSettings("member");
    await screen.findByRole("heading", { name: "Naming Conventions", level: 2 }, { timeout: 20_000 });
    expect(screen.getByText("View-only: Only organization owners and admins can modify naming Conventions.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save Settings" })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Delimiter/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Move/ })).toBeNull();

    openTab("Local Cache");
    await screen.findByRole("heading", { name: "Local Cache", level: 2 }, { timeout: 20_000 });
    expect(screen.getByText("View-only: Only organization owners and admins can change cache settings.")).toBeTruthy();
    expect(screen.getByTestId("retention-value").tagName).toBe("DIV");
    expect(screen.queryByRole("button", { name: "Save Cache Settings" })).toBeNull();

    openTab("Organization");
    await screen.findByRole("heading", { name: "Organization Profile", level: 2 }, { timeout: 20_000 });
    expect(screen.getByText("View-only: Only organization owners and admins can edit the organization profile.")).toBeTruthy();
    for (const label of ["Organization name", "Contact email", "Contact phone", "Address", "Website", "Organization domain"]) {
      expect((screen.getByLabelText(label) as HTMLInputElement).disabled).toBe(true);
    }
    expect(screen.queryByRole("button", { name: /logo/i })).toBeNull();
    expect(screen.queryByRole("button", { name: "Save Profile" })).toBeNull();
  });

  it("the profile form normalises the phone and the domain and blocks a save while either is invalid", async () => {
    renderSettings("owner");
    await screen.findByRole("heading", { name: "Settings", level: 1 }, { timeout: 20_000 });
    openTab("Organization");
    await screen.findByRole("heading", { name: "Organization Profile", level: 2 }, { timeout: 20_000 });
    const phone = screen.getByLabelText("Contact phone");
    const domain = screen.getByLabelText("Organization domain");
    fireEvent.change(phone, { target: { value: "+0123" } });
    expect(screen.getByRole("alert").textContent).toBe("Enter a valid phone number (e.g. (555) 123-4567)");
    expect((screen.getByRole("button", { name: "Save Profile" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(phone, { target: { value: "(555) 123-4567" } });
    fireEvent.blur(phone);
    expect((phone as HTMLInputElement).value).toBe("+15551234567");
    fireEvent.change(domain, { target: { value: "-bad.example" } });
    expect(screen.getByRole("alert").textContent).toBe("Enter a valid domain name (e.g. example.com)");
    fireEvent.change(domain, { target: { value: "  Smith-Jones.Example " } });
    fireEvent.blur(domain);
    expect((domain as HTMLInputElement).value).toBe("smith-jones.example");
    fireEvent.change(screen.getByLabelText("Organization name"), { target: { value: "Smith & Jones" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Save Profile" }));
    });
    expect(await shownAtOnce("Organization profile saved successfully")).toBe(1);
    const row = await settingsRow(org.owner, org.orgId);
    expect(row.org_profile).toEqual({ name: "Smith & Jones", phone: "+15551234567" });
    expect(row.org_domain).toBe("smith-jones.example");
  });
});
