import type { SupabaseClient } from "@supabase/supabase-js";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { MemoryStorage } from "../../test-support/bridge_doubles";
import { control, memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import { createBackendClient } from "../backend/client";
import {
  listOrganizations,
  pickActiveOrganization,
  setActiveOrganization,
  type Organization,
} from "./organizations";
import { loadActiveOrgSettings } from "./org_settings";
import { recordReports } from "../../test-support/recorded_reports";

const clients: SupabaseClient[] = [];

async function signedIn(email: string, password: string) {
  const { url, publishableKey } = standInBackend();
  const c = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  clients.push(c);
  const { error } = await c.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return c;
}

afterEach(async () => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  for (const c of clients.splice(0)) await c.auth.stopAutoRefresh();
});

describe("listOrganizations against the stand-in backend", () => {
  const email = `orgs-${Date.now()}@example.test`;
  const password = "orgs-password-1";
  const orgIds: string[] = [];

  beforeAll(async () => {
    const { userId } = await control<{ userId: string }>("users", { email, password });
    for (const [name, role] of [["First Firm", "member"], ["Second Firm", "admin"]] as const) {
      const { orgId } = await control<{ orgId: string }>("orgs", { name, members: [{ userId, role }] });
      orgIds.push(orgId);
      await new Promise((r) => setTimeout(r, 5));
    }
  });

  it("lists the user's organisations, oldest first, with the user's own role", async () => {
    const c = await signedIn(email, password);
    const list = await listOrganizations(c);
    expect(list.kind).toBe("ok");
    const orgs = list.kind === "ok" ? list.organizations : [];
    expect(orgs.map((o) => [o.id, o.name, o.role, o.logo_url])).toEqual([
      [orgIds[0], "First Firm", "member", null],
      [orgIds[1], "Second Firm", "admin", null],
    ]);
  });

  it("gives the logo's public address", async () => {
    // An own owner and firm: other test files sign the demo user out everywhere, which would end this session.
    const { url } = standInBackend();
    const ownerEmail = `orgs-owner-${Date.now()}@example.test`;
    const { userId } = await control<{ userId: string }>("users", { email: ownerEmail, password });
    const { orgId } = await control<{ orgId: string }>("orgs", { name: "Logo Firm", members: [{ userId, role: "owner" }] });
    const c = await signedIn(ownerEmail, password);
    const path = `${orgId}/logo-test.png`;
    const { error } = await c.from("org_settings").update({ logo_path: path }).eq("org_id", orgId);
    expect(error).toBeNull();
    const list = await listOrganizations(c);
    const org = list.kind === "ok" ? list.organizations.find((o) => o.id === orgId) : undefined;
    expect(org?.role).toBe("owner");
    expect(org?.logo_url).toBe(`${url}/storage/v1/object/public/org-logos/${path}`);
    expect((await loadActiveOrgSettings(c, orgId))?.logo_path).toBe(path);
  });

  it("names an organisation by the name saved in its profile, and by its own name without one", async () => {
    const ownerEmail = `orgs-renamed-${Date.now()}@example.test`;
    const { userId } = await control<{ userId: string }>("users", { email: ownerEmail, password });
    const { orgId } = await control<{ orgId: string }>("orgs", { name: "Old Name Firm", members: [{ userId, role: "owner" }] });
    const c = await signedIn(ownerEmail, password);
    const nameOf = async () => {
      const list = await listOrganizations(c);
      return list.kind === "ok" ? list.organizations.find((o) => o.id === orgId)?.name : undefined;
    };
    expect(await nameOf()).toBe("Old Name Firm");
    for (const [profile, shown] of [
      [{ name: "Meridian Tax & Books" }, "Meridian Tax & Books"],
      [{ name: "   " }, "Old Name Firm"],
      [{ email: "office@meridian.example" }, "Old Name Firm"],
      [{ name: "  Meridian Tax  " }, "Meridian Tax"],
    ] as const) {
      const { error } = await c.from("org_settings").update({ org_profile: profile }).eq("org_id", orgId);
      expect(error).toBeNull();
      expect(await nameOf()).toBe(shown);
    }
  });

  it("tells a failed query apart from an empty list, and reports it", async () => {
    const c = await signedIn(email, password);
    const reports = recordReports();
    await control("faults", { pathPrefix: "/rest/v1/orgs", method: "GET", times: 1, status: 500, body: { message: "down" } });
    const list = await listOrganizations(c);
    expect(list.kind).toBe("failed");
    expect(reports.failures("orgs", "list")).toHaveLength(1);
    await control("faults", { pathPrefix: "/rest/v1/orgs", method: "GET", times: 1, status: 500, body: { message: "down" } });
    expect((await listOrganizations(c, "refresh")).kind).toBe("failed");
    expect(reports.failures("orgs", "refresh")).toHaveLength(1);
  });

  it("says the sign-in is no longer valid when there is no user", async () => {
    const { url, publishableKey } = standInBackend();
    const c = createBackendClient({ url, publishableKey, storage: memoryStorage() });
    clients.push(c);
    const reports = recordReports();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(listOrganizations(c)).resolves.toEqual({ kind: "signed-out" });
    expect(errors).not.toHaveBeenCalled();
    expect(reports.all).toEqual([]);
  });

  it("answers no settings row for an organisation of someone else", async () => {
    const c = await signedIn(email, password);
    expect(await loadActiveOrgSettings(c, standInBackend().demo.orgId)).toBeNull();
  });
});

describe("active organisation", () => {
  const org = (id: string) => ({ id, name: id, created_at: "", org_members: [], role: "owner", logo_url: null }) as Organization;
  const list = [org("old"), org("new")];

  function withLocalStorage() {
    const localStorage = new MemoryStorage();
    vi.stubGlobal("window", { localStorage });
    return localStorage;
  }

  it("is the stored choice when it is in the list", () => {
    withLocalStorage();
    setActiveOrganization("new");
    expect(pickActiveOrganization(list)?.id).toBe("new");
  });

  it("is the oldest when the stored id is not in the list, and the choice is not written back", () => {
    const store = withLocalStorage();
    store.setItem("active-org-id", "gone");
    expect(pickActiveOrganization(list)?.id).toBe("old");
    expect(store.getItem("active-org-id")).toBe("gone");
  });

  it("is the oldest without a stored choice or a usable local storage, and none for no organisation", () => {
    withLocalStorage();
    expect(pickActiveOrganization(list)?.id).toBe("old");
    withLocalStorage().failing = true;
    expect(pickActiveOrganization(list)?.id).toBe("old");
    expect(pickActiveOrganization([])).toBeUndefined();
  });
});
